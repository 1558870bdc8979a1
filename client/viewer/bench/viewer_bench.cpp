// Time until brivon-view shows the first page of a 100-page fine fax (the rest decodes in the
// background), next to decoding one page alone and the whole file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "fax_pages.h"
#include "sample_faxes.h"
#include "viewer_window.h"

namespace {

const std::string& hundred_pages() {
  static const std::string path = [] {
    std::string p = "/tmp/brivon-viewer-bench-XXXXXX";
    const int fd = ::mkstemp(p.data());
    if (fd >= 0) ::close(fd);
    brivon::testing::write_sample_fax(p, {.pages = 100});
    return p;
  }();
  return path;
}

void FirstPageShown(benchmark::State& state) {
  const QString path = QString::fromStdString(hundred_pages());
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<brivon::client::viewer::ViewerWindow>();
    state.ResumeTiming();
    if (!w->openFile(path)) state.SkipWithError("cannot open the sample");
    benchmark::DoNotOptimize(w->shownImage().width());
    state.PauseTiming();  // the window and its decoder go outside the measured time
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(FirstPageShown)->Unit(benchmark::kMillisecond);

void OnePageDecoded(benchmark::State& state) {
  auto reader = brivon::client::viewer::FaxReader::open(QString::fromStdString(hundred_pages()));
  for (auto _ : state) benchmark::DoNotOptimize(reader->page(0).width());
}
BENCHMARK(OnePageDecoded)->Unit(benchmark::kMillisecond);

void AllPagesDecoded(benchmark::State& state) {
  for (auto _ : state) {
    brivon::client::viewer::ViewerWindow w;
    w.openFile(QString::fromStdString(hundred_pages()));
    if (!w.waitForAllPages(600000)) state.SkipWithError("not every page decoded");
  }
}
BENCHMARK(AllPagesDecoded)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::remove(hundred_pages().c_str());
  return 0;
}
