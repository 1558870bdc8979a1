// Pages per second of our fax coders against libtiff's, in one process, on 1728-pixel pages made
// here: dense text (normal and fine), scanned text with noise and skew, sparse lines, a
// letterhead on an otherwise empty page, a photo-like picture error-diffused and through a
// clustered-dot screen, a dithered worst case and a blank page. libtiff encodes into a whole
// one-page TIFF file in memory, as its users must; it decodes a strip of a TIFF file opened once.
// Both decoders read the same data (libtiff's coding of the page).
//
// Then whole files: a many-page G4 TIFF of those kinds converted to 2-D G3 and back by the
// library's copy (ImgCopyFile, as `pixkit convert` does) and by `tiffcp -c g3:2d` / `-c g4` on
// the same files, process start included.
//
//   imaging_codec_bench [--min-time SECONDS] [--page NAME] [--coding NAME] [--no-files]
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "brivon/imaging/pixkit.h"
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

// The pages of the per-page table, each a full 1728-pixel page.
std::vector<testing::Page> corpus() {
  std::vector<testing::Page> pages;
  auto add = [&](testing::Page p, const char* name) {
    p.name = name;
    pages.push_back(std::move(p));
  };
  add(testing::text_page(1728, 1143, 1), "text-normal");
  add(testing::text_page(1728, 2286, 2), "text-fine");
  add(testing::scanned_text_page(1728, 1143, 5), "scan-noise");
  add(testing::sparse_page(1728, 1143, 3), "sparse");
  add(testing::near_empty_page(1728, 1143, 6), "near-empty");
  add(testing::photo_page(1728, 1143, 7), "photo-fs");
  add(testing::halftone_page(1728, 1143, 8), "halftone");
  add(testing::dither_page(1728, 1143, 4), "dither");
  add(testing::blank_page(1728, 1143), "blank");
  return pages;
}

// ---- Whole files

namespace fs = std::filesystem;

// A many-page fax file as they come: mostly text, scanned or not, some near-empty pages, a few
// pictures.
std::vector<testing::Page> many_pages() {
  std::vector<testing::Page> pages;
  for (unsigned i = 0; i < 20; ++i) {
    switch (i % 10) {
      case 0: case 3: case 6: pages.push_back(testing::text_page(1728, 1143, 100 + i)); break;
      case 1: case 4: case 7: pages.push_back(testing::scanned_text_page(1728, 1143, 100 + i)); break;
      case 2: case 8: pages.push_back(testing::near_empty_page(1728, 1143, 100 + i)); break;
      case 5: pages.push_back(testing::photo_page(1728, 1143, 100 + i)); break;
      default: pages.push_back(testing::halftone_page(1728, 1143, 100 + i));
    }
  }
  return pages;
}

ImgParams fax_params(unsigned compression, unsigned flags) {
  ImgParams p{};
  p.width = 1728;
  p.compression = uint16_t(compression);
  p.color_bits = 1;
  p.fill_order = 1;
  p.x_res = 204;
  p.y_res = 98;
  p.flags = uint16_t(flags);
  p.res_unit = 2;
  return p;
}

// The many-page file as another program writes it: libtiff, without our Software tag (which
// tiffcp would copy into its 2-D G3 file, and which makes our reader take 2-D G3 for its own
// tag-less kind).
bool write_g4_file(const std::string& path, const std::vector<testing::Page>& pages) {
  CodecParams p;
  p.scheme = Scheme::kG4;
  std::vector<std::span<const u8>> bits;
  for (const testing::Page& page : pages) bits.emplace_back(page.bits);
  const std::vector<u8> file = testing::libtiff_write_pages(p, bits, pages.front().lines);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return !file.empty() && bool(out);
}

// Whether the file holds exactly these pages, read with our library.
bool holds_pages(const std::string& path, const std::vector<testing::Page>& pages) {
  ImgFile* img = ImgOpenFile(path.c_str(), IMG_NONE, 0);
  if (!img) return false;
  bool same = ImgGetPageCount(img) == int(pages.size());
  std::vector<u8> band(size_t(216) * 64);
  for (size_t i = 0; same && i < pages.size(); ++i) {
    same = ImgSelectPage(img, int(i)) > 0 && ImgGetWidth(img) == int(pages[i].width);
    std::vector<u8> bits;
    for (int n; same && (n = ImgReadBand(img, band.data(), 64)) > 0;)
      bits.insert(bits.end(), band.begin(), band.begin() + n * 216);
    same = same && bits == pages[i].bits;
  }
  ImgCloseFile(img);
  return same;
}

bool run_tool(const char* tool, std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>(tool)};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int failed = posix_spawn(&pid, tool, &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  return !failed && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool whole_files(const char* tiffcp) {
  const fs::path dir = fs::temp_directory_path() / ("brivon-codec-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto path = [&](const char* name) { return (dir / name).string(); };
  const std::vector<testing::Page> pages = many_pages();
  const std::string g4 = path("many-g4.tif"), ours_2d = path("ours-2d.tif"), theirs_2d = path("tiffcp-2d.tif"),
                    ours_g4 = path("ours-g4.tif"), theirs_g4 = path("tiffcp-g4.tif");
  bool ok = write_g4_file(g4, pages);
  // Back to G4 both start from the same 2-D G3 file: tiffcp's (ours has no tag bits, which T.4
  // readers need).
  ok = ok && run_tool(tiffcp, {"-c", "g3:2d", g4, theirs_2d});

  const ImgParams to_2d = fax_params(COMP_G3, IMGF_2D), to_g4 = fax_params(COMP_G4, 0);
  struct Step {
    const char* name;
    const std::string& from;
    const ImgParams& params;
    const char* tiffcp_coding;
    const std::string &ours_out, &theirs_out;
  };
  const Step steps[] = {{"G4 -> G3-2D", g4, to_2d, "g3:2d", ours_2d, theirs_2d},
                        {"G3-2D -> G4", theirs_2d, to_g4, "g4", ours_g4, theirs_g4}};
  std::printf("\nwhole file: %zu pages (text, scanned text, near-empty, photo, halftone), %ju bytes as G4\n",
              pages.size(), uintmax_t(ok ? fs::file_size(g4) : 0));
  std::printf("%-12s %12s %12s %9s %11s %11s\n", "conversion", "ours p/s", "tiffcp p/s", "speedup", "ours bytes",
              "tiffcp bytes");
  for (const Step& st : steps) {
    if (!ok) break;
    const std::string scratch = st.theirs_out + ".timed";
    const auto [ours, theirs] = pages_per_second(
        [&] {
          if (ImgCopyFile(st.ours_out.c_str(), st.from.c_str(), IMG_TIFF_II, &st.params, nullptr) != 0) std::abort();
        },
        [&] {
          if (!run_tool(tiffcp, {"-c", st.tiffcp_coding, st.from, scratch})) std::abort();
        });
    const bool same = holds_pages(st.ours_out, pages) && holds_pages(st.from, pages);
    std::printf("%-12s %12.1f %12.1f %8.2fx %11ju %11ju%s\n", st.name, ours * double(pages.size()),
                theirs * double(pages.size()), ours / theirs, uintmax_t(fs::file_size(st.ours_out)),
                uintmax_t(fs::file_size(scratch)), same ? "" : "  MISMATCH");
    ok = ok && same;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!ok) std::printf("whole-file conversion failed\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Page-sized buffers come from the heap and stay there, for both coders alike: otherwise the
  // first rows pay page faults for fresh mappings until the allocator's thresholds adapt.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);

  std::string only_page, only_coding;
  bool files = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--min-time") == 0 && i + 1 < argc) {
      g_min_time = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      only_page = argv[++i];
    } else if (std::strcmp(argv[i], "--coding") == 0 && i + 1 < argc) {
      only_coding = argv[++i];
    } else if (std::strcmp(argv[i], "--no-files") == 0) {
      files = false;
    } else {
      std::fprintf(stderr, "usage: imaging_codec_bench [--min-time SECONDS] [--page NAME] [--coding NAME] [--no-files]\n");
      return 2;
    }
  }

  const std::vector<testing::Page> pages = corpus();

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
  if (files) {
    if (*BRIVON_TIFFCP)
      all_ok = whole_files(BRIVON_TIFFCP) && all_ok;
    else
      std::printf("\nwhole files: skipped, tiffcp was not found when the benchmark was configured\n");
  }
  return all_ok ? 0 : 1;
}
