// Listing a send folder of 10,000 destinations through the in-process emulator: the folder core's
// refresh (envelopes expanded and collapsed) and the folder service's full listing, each shown as
// time per request next to the bare round trip of a request the server answers at once (the close
// of a handle that is not open) measured in the same run. A plain open and close is there too: the
// server lists the folder at the open, so its cost grows with the folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "brivon/client/folders.h"
#include "brivon/client/texts.h"
#include "brivon/emulator/server.h"
#include "brivon/events/folder_service.h"
#include "brivon/events/folders.h"
#include "brivon/link/link.h"
#include "brivon/link/session.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/events.h"
#include "support/raw_jobs.h"

namespace {

using namespace brivon;
namespace fs = std::filesystem;

constexpr const char* kServer = "bench";
constexpr const char* kAdminPassword = "benchpw";

// The administrator's logon, without a dialog.
link::LogonPrompts admin_logon() {
  link::LogonPrompts prompts;
  prompts.ask_credentials = [](std::string_view) {
    return std::optional<link::LogonEntry>({std::string(emulator::kAdminUserName), kAdminPassword});
  };
  return prompts;
}

// An emulator with one send folder of jobs x destinations (all pending: its clock stands still),
// and a logged-on administrator's link to it.
class Fixture {
 public:
  Fixture(int jobs, int destinations) {
    char tmpl[] = "/tmp/brivon-folders-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir_ = tmpl;
    auto o = emulator::quiet_options((dir_ / "pipes").string(), (dir_ / "data").string(), {kServer}, kAdminPassword);
    o.manual_clock = 1700000000u;
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    if (auto s = server_->start(); !s) fail("emulator: " + s.error().text());
    transport_ = platform::make_socket_transport(o.pipe_root);
    link_ = std::make_unique<link::Link>(*transport_);
    (void)store_.create_key(platform::kClientSettingsKey);
    (void)store_.set(platform::kClientSettingsKey, "Preferred Server", std::string(kServer));
    session_ = std::make_unique<link::Session>(*link_, store_, admin_logon());
    if (!session_->logon_procedure()) fail("logon failed");
    for (int j = 0; j < jobs; ++j) schedule(j, destinations);
  }
  ~Fixture() {
    session_.reset();
    link_.reset();
    server_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  link::Link& link() { return *link_; }
  u32 user_id() const { return session_->user_id(); }
  u32 rights() const { return session_->rights(); }

 private:
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "folders_bench: %s\n", why.c_str());
    std::exit(1);
  }
  void schedule(int n, int destinations) {
    std::vector<client::testing::RawRecipient> to;
    for (int d = 0; d < destinations; ++d)
      to.push_back({"Dest" + std::to_string(d), "Job" + std::to_string(n), "555" + std::to_string(1000 + d)});
    if (auto id = client::testing::schedule_raw_job(*link_, user_id(), to, "Bench job"); !id) fail(id.error().text());
  }

  fs::path dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  platform::MemorySettingsStore store_;
  std::unique_ptr<link::Session> session_;
};

Fixture& fixture(int jobs, int destinations) {
  static std::map<std::pair<int, int>, std::unique_ptr<Fixture>> made;
  auto& f = made[{jobs, destinations}];
  if (!f) f = std::make_unique<Fixture>(jobs, destinations);
  return *f;
}

void per_request(benchmark::State& state, double requests_per_iteration) {
  state.counters["requests"] = requests_per_iteration;
  state.counters["per_request"] =
      benchmark::Counter(requests_per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The bare round trip: FB_CLOSE_SEND_FOLDER of a handle that was never handed out, which the server
// answers without any work on the folder.
void BM_NoOpRequest(benchmark::State& state) {
  Fixture& f = fixture(int(state.range(0)), int(state.range(1)));
  std::array<u8, link::fb_size(link::FB_CLOSE_SEND_FOLDER)> r{};
  for (auto _ : state) {
    r.fill(0);
    link::put(r, events::FolderRec::handle, 0xFFFF);
    benchmark::DoNotOptimize(f.link().fax_request(r, link::FB_CLOSE_SEND_FOLDER));
  }
  per_request(state, 1);
}

// One open and its close.
void BM_OpenCloseSendFolder(benchmark::State& state) {
  Fixture& f = fixture(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    auto folder = events::SendFolder::open(f.link(), 0);
    if (!folder) state.SkipWithError("open refused");
    benchmark::DoNotOptimize(folder->count());
  }
  per_request(state, 2);
}

// RefreshFolder of the send folder: one envelope read per job and one send-event read per listed
// destination (all of them expanded, the first of each job collapsed), rows and texts built.
void BM_RefreshSendFolder(benchmark::State& state) {
  const int jobs = int(state.range(0)), destinations = int(state.range(1));
  const bool expanded = state.range(2) != 0;
  Fixture& f = fixture(jobs, destinations);
  client::Folders folders(f.link(), client::RowTexts::from(client::client_strings()));
  client::RefreshUi ui;
  const client::Viewer admin{f.user_id(), f.rights()};
  size_t rows = 0;
  for (auto _ : state) {
    const auto out = folders.refresh(client::Folder::Send, admin, {.expand_all = expanded}, ui);
    if (!out.listed) state.SkipWithError("listing failed");
    rows = folders.send().size();
    for (size_t i = 0; i < rows; ++i) benchmark::DoNotOptimize(folders.text(client::Folder::Send, i));
  }
  if (rows != size_t(expanded ? jobs * destinations : jobs)) state.SkipWithError("rows missing");
  state.counters["rows"] = double(rows);
  per_request(state, 2.0 + jobs + (expanded ? jobs * destinations : jobs));
}

// The folder service's listing alone, as the command-line client reads it: every job and every
// destination, owner names included, no rows built.
void BM_ListSendFolder(benchmark::State& state) {
  const int jobs = int(state.range(0)), destinations = int(state.range(1));
  Fixture& f = fixture(jobs, destinations);
  events::FolderService folders(f.link(), {f.user_id(), f.rights()});
  for (auto _ : state) {
    auto listed = folders.list_send({.expand_all = true});
    if (!listed || listed->entries.size() != size_t(jobs * destinations)) state.SkipWithError("listing failed");
  }
  per_request(state, 2.0 + jobs + jobs * destinations);
}

// 1,000 envelopes of 10 destinations, and 10,000 single-destination jobs.
BENCHMARK(BM_NoOpRequest)->Args({1000, 10})->Args({10000, 1})->UseRealTime();
BENCHMARK(BM_OpenCloseSendFolder)->Args({1000, 10})->Args({10000, 1})->UseRealTime();
BENCHMARK(BM_RefreshSendFolder)->Args({1000, 10, 1})->Args({1000, 10, 0})->Args({10000, 1, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListSendFolder)->Args({1000, 10})->Args({10000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time per request so they can be set side by side after the table.
class PerRequestReporter : public benchmark::ConsoleReporter {
 public:
  PerRequestReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      if (auto it = run.counters.find("per_request"); it != run.counters.end())
        per_request_ns[run.benchmark_name()] = it->second.value * 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> per_request_ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PerRequestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* shape : {"1000/10", "10000/1"}) {
    const auto bare = reporter.per_request_ns.find(std::string("BM_NoOpRequest/") + shape + "/real_time");
    if (bare == reporter.per_request_ns.end() || bare->second <= 0) continue;
    std::printf("\n%s jobs/destinations: bare round trip %.1f us per request\n", shape, bare->second / 1000);
    for (const auto& [name, ns] : reporter.per_request_ns) {
      if (name.find(std::string("/") + shape + "/") == std::string::npos || name == bare->first) continue;
      std::printf("  %-44s %8.1f us per request  %.2f x bare\n", name.c_str(), ns / 1000, ns / bare->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
