// Whole-file operations of the image library, pages per second: text to fax for a 10-page
// letter; ImgCopyFile G4 to DCX and fine to standard with width scaling, beside the decode-only
// and encode-only figures of the same pages; showing a page bitmap through QImage by wrapping
// its bits against copying them.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "brivon/imaging/pixkit.h"
#ifdef BRIVON_BENCH_QT
#include "brivon/imaging/qt_bitmap.h"
#endif

namespace {

namespace fs = std::filesystem;

// Times conversion, decoding, encoding and copying on ten-page letters that are created once per
// process in a temporary directory. Each benchmark fetches its input through workspace() before
// its timed loop, so building the samples is never measured, and reports its rate through
// count_pages(). The decode-only and encode-only figures show how much of a copy each half
// accounts for. When built with Qt, two more benchmarks compare wrapping a page bitmap with
// copying it. This constant sets both the length of the text and the page count behind the file
// rates.
constexpr int kLetterPages = 10;

struct Workspace {
  fs::path dir;
  Workspace() {
    // The process id keeps runs that overlap in time out of each other's files.
    dir = fs::temp_directory_path() / ("brivon-imaging-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Ten full pages of the default font: 88 text lines a page.
    std::ofstream text(dir / "letter.txt", std::ios::binary);
    // 88 lines times 10 pages gives 880 lines. If the lines per page change, this factor must
    // follow, or the page rates are wrong.
    for (int i = 0; i < 88 * kLetterPages; ++i)
      text << "Line " << i << ": the quick brown fox jumps over the lazy dog, 0123456789 and more.\n";
    // Closed here so that the whole text is on disk before make_pages opens it by name.
    text.close();
    make_pages("letter1728.tif", 1728);
    make_pages("letter2048.tif", 2048);
  }
  ~Workspace() {
    // With an error code, remove_all reports a failure instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  void make_pages(const char* name, unsigned width) const {
    ImgParams p{};
    p.width = uint16_t(width);
    p.compression = COMP_G4;
    p.color_bits = 1;
    p.fill_order = 1;
    p.x_res = 204;
    p.y_res = 196;
    p.res_unit = 2;
    std::strcpy(p.font_file, "cour12.fnt");
    // A nonzero result is a failure. Without the sample pages no later figure would mean anything,
    // so the run ends here.
    if (ImgConvertFile(path(name).c_str(), path("letter.txt").c_str(), IMG_TIFF_II, &p, nullptr) != 0) std::abort();
  }
};

// The static is built on the first call and destroyed at normal exit, which removes the files.
const Workspace& workspace() {
  static const Workspace w;
  return w;
}

// kIsRate divides the total by the elapsed time: 50 iterations of 10 pages in 2 seconds give 250
// pages/s.
void count_pages(benchmark::State& state, int per_iteration) {
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * per_iteration, benchmark::Counter::kIsRate);
}

void BM_TextToFax(benchmark::State& state) {
  const Workspace& w = workspace();
  ImgParams p{};
  p.width = 1728;
  p.compression = COMP_G4;
  p.fill_order = 1;
  p.x_res = 204;
  p.y_res = 196;
  p.res_unit = 2;
  std::strcpy(p.font_file, "cour12.fnt");
  const std::string out = w.path("text.tif"), in = w.path("letter.txt");
  for (auto _ : state)
    if (ImgConvertFile(out.c_str(), in.c_str(), IMG_TIFF_II, &p, nullptr) != 0) state.SkipWithError("convert failed");
  count_pages(state, kLetterPages);
}
BENCHMARK(BM_TextToFax)->Unit(benchmark::kMillisecond);

// Every page decoded, nothing written: the floor under any copy.
void decode_all(const std::string& path, std::vector<std::vector<unsigned char>>* keep = nullptr) {
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  // Room for 32 lines of up to 2560 pixels: 320 bytes times 32 is 10240. A wider page would not
  // fit.
  std::vector<unsigned char> band(2560 / 8 * 32);
  for (int i = 0; i < ImgGetPageCount(img); ++i) {
    ImgSelectPage(img, i);
    // Bytes per line, rounded up to whole bytes: 216 for 1728 pixels, 256 for 2048.
    const size_t stride = size_t(ImgGetWidth(img) + 7) / 8;
    std::vector<unsigned char> page;
    // ImgReadBand returns the number of lines it read, and 0 or less ends the page. The last band
    // may be short, so only n lines are kept, not the whole buffer.
    for (int n; (n = ImgReadBand(img, band.data(), 32)) > 0;)
      if (keep) page.insert(page.end(), band.begin(), band.begin() + ptrdiff_t(size_t(n) * stride));
    if (keep) keep->push_back(std::move(page));
    benchmark::DoNotOptimize(band.data());
  }
  ImgCloseFile(img);
}

void BM_DecodeOnly(benchmark::State& state, const char* name) {
  const std::string in = workspace().path(name);
  for (auto _ : state) decode_all(in);
  count_pages(state, kLetterPages);
}
BENCHMARK_CAPTURE(BM_DecodeOnly, G4_1728, "letter1728.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeOnly, G4_2048, "letter2048.tif")->Unit(benchmark::kMillisecond);

// The decoded pages written again from memory: the other half of a copy.
void BM_EncodeOnly(benchmark::State& state, int type, unsigned comp, unsigned width, unsigned y_res) {
  const Workspace& w = workspace();
  std::vector<std::vector<unsigned char>> pages;
  // Decoded before the timed loop, so only the writing is measured.
  decode_all(w.path("letter1728.tif"), &pages);
  ImgParams p{};
  p.width = uint16_t(width);
  p.compression = uint16_t(comp);
  p.color_bits = 1;
  p.fill_order = 1;
  p.x_res = 204;
  p.y_res = uint16_t(y_res);
  p.res_unit = 2;
  const std::string out = w.path("encoded");
  // At 98 lines per inch the scale is 2, at 196 it is 1.
  const unsigned lines_scale = y_res <= 100 ? 2 : 1;  // standard pages have half the lines
  for (auto _ : state) {
    ImgFile* img = ImgCreateFile(out.c_str(), type);
    for (const auto& page : pages) {
      ImgCreatePage(img, &p);
      // 216 is the line length in bytes of the 1728-pixel source. A page of 475200 bytes has 2200
      // lines, and with scale 2 the first 1100 are written; nothing is resampled.
      const int lines = int(page.size() / 216 / lines_scale);
      ImgWriteBand(img, page.data(), 1728, lines);
      ImgEndPage(img);
    }
    ImgCloseFile(img);
  }
  count_pages(state, kLetterPages);
}
BENCHMARK_CAPTURE(BM_EncodeOnly, Dcx, IMG_DCX, COMP_PCX, 1728, 196)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeOnly, G4_Standard, IMG_TIFF_II, COMP_G4, 1728, 98)->Unit(benchmark::kMillisecond);

void BM_Copy(benchmark::State& state, const char* name, int type, unsigned comp, unsigned width, unsigned flags,
             unsigned y_res) {
  // Fields not set below stay zero, and the G4ToDcx case also passes 0 for width, flags and y_res,
  // so it asks for no scaling.
  const Workspace& w = workspace();
  ImgParams p{};
  p.width = uint16_t(width);
  p.compression = uint16_t(comp);
  p.fill_order = 1;
  p.res_unit = 2;
  p.flags = uint16_t(flags);
  p.y_res = uint16_t(y_res);
  const std::string in = w.path(name), out = w.path("copied");
  for (auto _ : state)
    if (ImgCopyFile(out.c_str(), in.c_str(), type, &p, nullptr) != 0) state.SkipWithError("copy failed");
  count_pages(state, kLetterPages);
}
BENCHMARK_CAPTURE(BM_Copy, G4ToDcx, "letter1728.tif", IMG_DCX, COMP_PCX, 0, 0, 0)->Unit(benchmark::kMillisecond);
// Scales 2048-pixel pages to 1728 and brings 196 lines per inch down to 98, so this case includes
// resampling on top of decoding and encoding.
BENCHMARK_CAPTURE(BM_Copy, FineToNormalFitWidth, "letter2048.tif", IMG_TIFF_II, COMP_G4, 1728,
                  IMGF_FIT_WIDTH | IMGF_RESOLUTION, 98)
    ->Unit(benchmark::kMillisecond);

#ifdef BRIVON_BENCH_QT
// A full fine page as a bitmap, shown once per iteration.
ImgBitmap* page_bitmap() {
  // Built on the first call and kept until the process ends, so both benchmarks show the same bits
  // and neither times the decoding. The file is closed before the bitmap is used.
  static ImgBitmap* bm = [] {
    ImgFile* img = ImgOpenFile(workspace().path("letter1728.tif").c_str(), 0, 0);
    ImgRect r{};
    ImgBitmap* b = ImgCreateBitmap(img, &r, IMGBM_PAGE_SIZE, 0, 0, 0, nullptr);
    ImgCloseFile(img);
    return b;
  }();
  return bm;
}

void BM_QImageWrap(benchmark::State& state) {
  ImgBitmap* bm = page_bitmap();
  for (auto _ : state) {
    // The image borrows the bitmap's bits, so the bitmap must outlive it; here it is never freed.
    QImage image = brivon::imaging::wrapBitmap(bm);
    benchmark::DoNotOptimize(image.constScanLine(image.height() - 1));
  }
  count_pages(state, 1);
}
BENCHMARK(BM_QImageWrap);

void BM_QImageCopy(benchmark::State& state) {
  ImgBitmap* bm = page_bitmap();
  for (auto _ : state) {
    // Each iteration pays for a fresh copy of the page and for releasing it again.
    QImage image = brivon::imaging::copyBitmap(bm);
    // Touches the last line as the wrapping benchmark does; constScanLine does not detach, so no
    // further copy slips into the figure.
    benchmark::DoNotOptimize(image.constScanLine(image.height() - 1));
  }
  count_pages(state, 1);
}
BENCHMARK(BM_QImageCopy);
#endif

}  // namespace

BENCHMARK_MAIN();
