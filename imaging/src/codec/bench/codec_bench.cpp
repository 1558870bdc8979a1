// Pages per second of our fax coders against libtiff's, in one process, on 1728-pixel pages made
// here: dense text (normal and fine), sparse lines, a dithered worst case and a blank page.
// libtiff encodes into a whole one-page TIFF file in memory, as its users must; it decodes a strip
// of a TIFF file opened once. Both decoders read the same data (libtiff's coding of the page).
//
//   imaging_codec_bench [--min-time SECONDS] [--page NAME] [--coding NAME]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codec/fax_codec.h"
#include "test_pages.h"
#include "tiff_memory.h"

namespace {

using namespace brivon::imaging::codec;
using brivon::u8;
using Clock = std::chrono::steady_clock;

double g_min_time = 0.3;

// Runs both coders by turns, one page each, until at least g_min_time has passed (and each at
// least 5 times), and gives each one's pages per second from its fastest page. Taking turns and
// the fastest page keep a burst of load on a shared machine from landing on one side only.
template <typename Ours, typename Theirs>
std::pair<double, double> pages_per_second(Ours&& ours, Theirs&& theirs) {
  ours();  // warm-up
  theirs();
  double best_ours = 1e30, best_theirs = 1e30;
  const auto start = Clock::now();
  for (unsigned round = 0;; ++round) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    theirs();
    const auto t2 = Clock::now();
    best_ours = std::min(best_ours, std::chrono::duration<double>(t1 - t0).count());
    best_theirs = std::min(best_theirs, std::chrono::duration<double>(t2 - t1).count());
    if (round >= 5 && std::chrono::duration<double>(t2 - start).count() >= g_min_time) break;
  }
  return {1 / best_ours, 1 / best_theirs};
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

      const auto [enc_ours, enc_theirs] = pages_per_second(
          [&] {
            const auto d = encode_page(p, page.bits, page.lines);
            if (d.empty()) std::abort();
          },
          [&] {
            const auto f = testing::libtiff_write_file(p, page.bits, page.lines);
            if (f.empty()) std::abort();
          });
      const auto check = testing::libtiff_decode(p, ours_data, page.lines);
      const bool enc_ok = check && *check == page.bits;
      row(page.name.c_str(), c.name, "encode", enc_ours, enc_theirs, enc_ok);

      std::vector<u8> bits(page.bits.size());
      const bool dec_ok = decode_page(p, theirs_data, bits, page.lines) == page.lines && bits == page.bits;
      testing::TiffStripReader reader(p, theirs_data, page.lines);
      const auto [dec_ours, dec_theirs] =
          pages_per_second([&] { decode_page(p, theirs_data, bits, page.lines); }, [&] { reader.decode(bits); });
      row(page.name.c_str(), c.name, "decode", dec_ours, dec_theirs, dec_ok);
      all_ok = all_ok && enc_ok && dec_ok;
    }
  }
  std::printf("speedup = ours / libtiff pages per second; time frac = our time / libtiff's time\n");
  return all_ok ? 0 : 1;
}
