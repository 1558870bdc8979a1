// Pages per second of our fax coders against libtiff's, in one process, on 1728-pixel pages made
// here: dense text (normal and fine), sparse lines, a dithered worst case and a blank page.
// libtiff encodes into a whole one-page TIFF file in memory, as its users must; it decodes a strip
// of a TIFF file opened once. Both decoders read the same data (libtiff's coding of the page).
//
//   imaging_codec_bench [--min-time SECONDS] [--page NAME] [--coding NAME]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/fax_codec.h"
#include "test_pages.h"
#include "tiff_memory.h"

namespace {

using namespace brivon::imaging::codec;
using brivon::u8;
using Clock = std::chrono::steady_clock;

double g_min_time = 0.3;

// Runs `f` until at least g_min_time has passed (and at least 3 times); best of three batches.
template <typename F>
double pages_per_second(F&& f) {
  f();  // warm-up
  double best = 0;
  for (int batch = 0; batch < 3; ++batch) {
    unsigned reps = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      f();
      ++reps;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < g_min_time / 3 || reps < 3);
    best = std::max(best, reps / elapsed);
  }
  return best;
}

struct Coding {
  const char* name;
  Scheme scheme;
};

void row(const char* page_name, const char* coding, const char* op, double ours, double theirs, bool ok) {
  std::printf("%-12s %-6s %-7s %12.1f %12.1f %8.2fx %9.3f%s\n", page_name, coding, op, ours, theirs, ours / theirs,
              theirs / ours, ok ? "" : "  MISMATCH");
}

}  // namespace

int main(int argc, char** argv) {
  // Page-sized buffers come from the heap and stay there, for both coders alike: otherwise the
  // first rows pay page faults for fresh mappings until the allocator's thresholds adapt.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);

  std::string only_page, only_coding;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--min-time") == 0 && i + 1 < argc) {
      g_min_time = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      only_page = argv[++i];
    } else if (std::strcmp(argv[i], "--coding") == 0 && i + 1 < argc) {
      only_coding = argv[++i];
    } else {
      std::fprintf(stderr, "usage: imaging_codec_bench [--min-time SECONDS] [--page NAME] [--coding NAME]\n");
      return 2;
    }
  }

  std::vector<testing::Page> pages;
  pages.push_back(testing::text_page(1728, 1143, 1));
  pages.back().name = "text-normal";
  pages.push_back(testing::text_page(1728, 2286, 2));
  pages.back().name = "text-fine";
  pages.push_back(testing::sparse_page(1728, 1143, 3));
  pages.push_back(testing::dither_page(1728, 1143, 4));
  pages.push_back(testing::blank_page(1728, 1143));

  const Coding codings[] = {{"MH", Scheme::kMH}, {"G3-1D", Scheme::kG3}, {"G3-2D", Scheme::kG3Std2D}, {"G4", Scheme::kG4}};

  std::printf("%-12s %-6s %-7s %12s %12s %9s %9s\n", "page", "coding", "op", "ours p/s", "libtiff p/s", "speedup",
              "time frac");
  bool all_ok = true;
  for (const testing::Page& page : pages) {
    if (!only_page.empty() && page.name != only_page) continue;
    for (const Coding& c : codings) {
      if (!only_coding.empty() && only_coding != c.name) continue;
      CodecParams p;
      p.width = page.width;
      p.scheme = c.scheme;
      p.k = 4;  // libtiff's k at 196 lines per inch

      const auto ours_data = encode_page(p, page.bits, page.lines);
      const auto theirs_data = testing::libtiff_encode(p, page.bits, page.lines);

      const double enc_ours = pages_per_second([&] {
        const auto d = encode_page(p, page.bits, page.lines);
        if (d.empty()) std::abort();
      });
      const double enc_theirs = pages_per_second([&] {
        const auto f = testing::libtiff_write_file(p, page.bits, page.lines);
        if (f.empty()) std::abort();
      });
      const auto check = testing::libtiff_decode(p, ours_data, page.lines);
      const bool enc_ok = check && *check == page.bits;
      row(page.name.c_str(), c.name, "encode", enc_ours, enc_theirs, enc_ok);

      std::vector<u8> bits(page.bits.size());
      const bool dec_ok = decode_page(p, theirs_data, bits, page.lines) == page.lines && bits == page.bits;
      const double dec_ours = pages_per_second([&] { decode_page(p, theirs_data, bits, page.lines); });
      testing::TiffStripReader reader(p, theirs_data, page.lines);
      const double dec_theirs = pages_per_second([&] { reader.decode(bits); });
      row(page.name.c_str(), c.name, "decode", dec_ours, dec_theirs, dec_ok);
      all_ok = all_ok && enc_ok && dec_ok;
    }
  }
  std::printf("speedup = ours / libtiff pages per second; time frac = our time / libtiff's time\n");
  return all_ok ? 0 : 1;
}
