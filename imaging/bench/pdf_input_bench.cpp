// PDF input against Ghostscript: one 20-page document (letter and A4 pages of running text, a bar
// and a grey box each) into a G4 TIFF at 204 x 196 dpi, by our path and by Ghostscript's tiffg4
// device, in turns, in the same run; each side's fastest run counts. Without gs on the PATH only
// our side runs.
//
//   pdf_input_bench [--pages N] [--min-time SECONDS] [--write-pdf PATH]
//   (--write-pdf only writes the sample document, e.g. for a memory measurement of pixkit)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "brivon/imaging/pdf_input.h"
#include "sample_pdf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace brivon::imaging;

std::string sample_document(int pages) {
  std::vector<testing::SamplePage> list;
  for (int i = 0; i < pages; ++i) {
    const bool a4 = i % 2 == 1;
    list.push_back(testing::text_page(a4 ? testing::kA4Width : testing::kLetterWidth,
                                      a4 ? testing::kA4Height : testing::kLetterHeight, i + 1, 55));
  }
  return testing::make_pdf(list);
}

// gs's exit status, or nullopt when it cannot be started.
std::optional<int> run_gs(const std::string& pdf, const std::string& tiff) {
  const std::string output = "-sOutputFile=" + tiff;
  std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r204x196",
                                   output, pdf};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == 127) return std::nullopt;
  return WEXITSTATUS(status);
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

int main(int argc, char** argv) {
  int pages = 20;
  double min_time = 2.0;
  std::string write_only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      pages = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--min-time") == 0 && i + 1 < argc) {
      min_time = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--write-pdf") == 0 && i + 1 < argc) {
      write_only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: pdf_input_bench [--pages N] [--min-time SECONDS] [--write-pdf PATH]\n");
      return 2;
    }
  }
  if (!write_only.empty()) return testing::write_file(write_only, sample_document(pages)) ? 0 : 1;

  const fs::path dir = fs::temp_directory_path() / ("brivon-pdf-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string pdf = (dir / "sample.pdf").string();
  const std::string ours_tiff = (dir / "ours.tif").string();
  const std::string gs_tiff = (dir / "gs.tif").string();
  if (!testing::write_file(pdf, sample_document(pages))) {
    std::fprintf(stderr, "pdf_input_bench: cannot write %s\n", pdf.c_str());
    return 1;
  }

  pdf::RasterOptions fine;
  bool have_gs = run_gs(pdf, gs_tiff).has_value();  // warm-up of both sides
  if (auto r = pdf::rasterise_pdf(pdf, ours_tiff, fine); !r) {
    std::fprintf(stderr, "pdf_input_bench: %s\n", r.error().text().c_str());
    return 1;
  }
  if (!have_gs) std::printf("gs not found on the PATH: Ghostscript's side is skipped\n");

  double best_ours = 1e30, best_gs = 1e30;
  const auto start = Clock::now();
  for (int round = 0;; ++round) {
    const auto t0 = Clock::now();
    if (!pdf::rasterise_pdf(pdf, ours_tiff, fine)) return 1;
    best_ours = std::min(best_ours, seconds(t0));
    if (have_gs) {
      const auto t1 = Clock::now();
      const auto status = run_gs(pdf, gs_tiff);
      if (!status || *status != 0) {
        std::printf("gs failed: Ghostscript's side is skipped\n");
        have_gs = false;
      } else {
        best_gs = std::min(best_gs, seconds(t1));
      }
    }
    if (round >= 4 && seconds(start) >= min_time) break;
  }

  std::printf("%d pages, 1728 pixels, 204x196 dpi, G4 TIFF (fastest run of each)\n", pages);
  std::printf("%-12s %10s %10s\n", "path", "ms", "pages/s");
  std::printf("%-12s %10.1f %10.1f\n", "ours", best_ours * 1e3, pages / best_ours);
  if (have_gs) {
    std::printf("%-12s %10.1f %10.1f\n", "ghostscript", best_gs * 1e3, pages / best_gs);
    std::printf("ratio (ghostscript time / our time): %.2f\n", best_gs / best_ours);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
