// Listing a send folder of 10,000 destinations (100 jobs of 100) with the requests of each job
// sent ahead in windows of 32 against one at a time, over the local socket and over the stand-in
// SMB server in front of the same emulator; prints the ratios and the SMB round trips per
// listed destination.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "brivon/base/text.h"
#include "brivon/emulator/server.h"
#include "brivon/emulator/testing/smb_standin.h"
#include "brivon/events/folder_service.h"
#include "brivon/link/link.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/smb_transport.h"
#include "brivon/records/jobs.h"
#include "brivon/records/link.h"

namespace {

using namespace brivon;

// The product, 10,000, is both the expected size of each listing and the figure printed at the
// end.
constexpr int kJobs = 100;
constexpr int kDestinationsPerJob = 100;
constexpr const char* kAdminPassword = "Bench-secret";
constexpr const char* kSmbPassword = "Bench-smb-pw";

// Returns the user id, or 0 when the logon fails, which callers test for. The reply comes back in
// the request's own buffer, and the id is stored on the link for the requests that follow.
u32 log_on(link::Link& l) {
  std::array<u8, link::sys_size(link::SYS_LOGON)> r{};
  put_text(r, link::LogonRec::user.at, link::LogonRec::user.width, "admin");
  put_text(r, link::LogonRec::password.at, link::LogonRec::password.width, kAdminPassword);
  if (l.sys_request(r, link::SYS_LOGON) != 0) return 0;
  l.set_user_id(link::get(r, link::LogonRec::user_id));
  return l.user_id();
}

// The emulator with the folder, and the stand-in SMB server before it when impacket is here.
class Folder {
 public:
  Folder() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/brivon-listing-bench.XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir_ = tmpl;
    auto o = emulator::quiet_options(dir_ + "/pipes", dir_ + "/data", {"bench"}, kAdminPassword);
    o.manual_clock = 1'000'000'000;  // the lines send nothing while the clock stands still
    // Port 0 lets the system choose a free one; the real number is read back after the start.
    o.forwarder_port = 0;
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    if (auto s = server_->start(); !s) {
      std::fprintf(stderr, "emulator: %s\n", s.error().text().c_str());
      std::abort();
    }
    fill();
    if (emulator::testing::SmbStandIn::available()) {
      emulator::testing::StandInOptions so;
      so.emulator_port = server_->forwarder_port();
      so.token_file = server_->forwarder_token_file();
      so.password = kSmbPassword;
      so.log_file = dir_ + "/standin.log";
      // If the start fails, smb_port_ stays 0 and BM_ListSmb skips itself, while the local
      // benchmark still runs.
      if (auto s = standin_.start(so); s) smb_port_ = standin_.port();
    }
  }
  ~Folder() {
    standin_.stop();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string root() const { return dir_ + "/pipes"; }
  u16 smb_port() const { return smb_port_; }

 private:
  // Builds each job in the order upload, create, add destinations, add file, submit. The create
  // reply supplies the job id that the later requests carry. A failure aborts, since a folder that
  // is short of entries would make every listing fail its count.
  void fill() {
    auto transport = platform::make_socket_transport(root());
    link::Link l(*transport);
    if (!l.set_server_name("bench") || !l.connect() || log_on(l) == 0) std::abort();
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is uploaded.
    std::ofstream(dir_ + "/page.txt") << "page text\n";
    for (int j = 0; j < kJobs; ++j) {
      std::string file;
      // The call fills file with the name that the add-file request below refers to.
      if (!l.put_server_file(dir_ + "/page.txt", file)) std::abort();
      std::array<u8, link::fb_size(link::FB_CREATE_JOB)> create{};
      link::put(create, scheduling::CreateJobRec::user_id, l.user_id());
      if (l.fax_request(create, link::FB_CREATE_JOB) != 0) std::abort();
      const u16 job = link::get(create, scheduling::CreateJobRec::job_id);
      for (int d = 0; d < kDestinationsPerJob; ++d) {
        std::array<u8, link::fb_size(link::FB_ADD_DESTINATION)> add{};
        link::put(add, scheduling::AddDestinationRec::job_id, job);
        // Gives 5551000 to 5551099, so no two destinations of a job share a number.
        put_text(add, scheduling::AddDestinationRec::fax_number.at, scheduling::AddDestinationRec::fax_number.width,
                 "555" + std::to_string(1000 + d));
        link::put(add, scheduling::AddDestinationRec::kind, u16(4));
        if (l.fax_request(add, link::FB_ADD_DESTINATION) != 0) std::abort();
      }
      std::array<u8, link::fb_size(link::FB_ADD_FILE)> add_file{};
      link::put(add_file, scheduling::AddFileRec::job_id, job);
      link::put(add_file, scheduling::AddFileRec::type, u16(2));
      put_text(add_file, scheduling::AddFileRec::name.at, scheduling::AddFileRec::name.width, file);
      if (l.fax_request(add_file, link::FB_ADD_FILE) != 0) std::abort();
      std::array<u8, link::fb_size(link::FB_SUBMIT_JOB)> submit{};
      link::put(submit, scheduling::SubmitJobRec::user_id, l.user_id());
      link::put(submit, scheduling::SubmitJobRec::job_id, job);
      // Submitted last, when its destinations and its file are in place.
      if (l.fax_request(submit, link::FB_SUBMIT_JOB) != 0) std::abort();
    }
  }

  std::string dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  emulator::testing::SmbStandIn standin_;
  u16 smb_port_ = 0;
};

// Built on first use and shared by both benchmarks, so the costly fill happens once, outside the
// timed loops.
Folder& folder() {
  static Folder f;
  return f;
}

// An empty round_trips means the local socket: it selects the server name and leaves out the trip
// counter.
void list(benchmark::State& state, link::Link& l, const std::function<u64()>& round_trips) {
  // The benchmark's argument is the window: 1 sends one request at a time, 32 sends up to 32
  // ahead.
  l.set_pipeline_depth(size_t(state.range(0)));
  if (!l.set_server_name(round_trips ? "127.0.0.1" : "bench") || !l.connect() || log_on(l) == 0) {
    state.SkipWithError("connect or logon failed");
    return;
  }
  events::FolderService service(l, {l.user_id(), link::kRightAdministrator});
  // Read after connect and logon, so their round trips are not charged to the listing.
  const u64 trips_before = round_trips ? round_trips() : 0;
  size_t listed = 0;
  for (auto _ : state) {
    auto listing = service.list_send({.expand_all = true});
    // A short listing would be quicker for the wrong reason, so its time is not reported.
    if (!listing || listing->entries.size() != size_t(kJobs * kDestinationsPerJob)) {
      state.SkipWithError("listing failed");
      break;
    }
    listed += listing->entries.size();
  }
  state.counters["destinations"] = double(kJobs * kDestinationsPerJob);
  // Averaged over all iterations: two listings of 10,000 that took 3,000 trips would give 0.15.
  if (round_trips && listed > 0)
    state.counters["smb_round_trips_per_destination"] = double(round_trips() - trips_before) / double(listed);
  l.disconnect();
}

void BM_ListLocal(benchmark::State& state) {
  auto transport = platform::make_socket_transport(folder().root());
  // The link works through the transport, so it is declared second and destroyed first.
  link::Link l(*transport);
  list(state, l, nullptr);
}

void BM_ListSmb(benchmark::State& state) {
  if (folder().smb_port() == 0) {
    state.SkipWithError("no stand-in SMB server (impacket is not installed)");
    return;
  }
  platform::SmbTransportOptions o;
  o.use_kerberos = false;
  o.credentials = [] {
    platform::SmbCredentials c;
    c.user = "alice";
    c.password = kSmbPassword;
    return std::optional<platform::SmbCredentials>(std::move(c));
  };
  auto transport = platform::make_smb_transport({"127.0.0.1", folder().smb_port()}, std::move(o));
  link::Link l(*transport);
  list(state, l, [&] { return transport->round_trips(); });
}

BENCHMARK(BM_ListLocal)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is what matters when most of the work is waiting for replies. UseRealTime and
// Iterations also add to the benchmark's name, which main relies on.
BENCHMARK(BM_ListSmb)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the figures of good runs by name, then passes everything on so that the usual table is
  // still printed.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
        // The time is per iteration and in the unit set at registration, milliseconds here, which
        // is how print_ratio prints it.
        ns[run.benchmark_name()] = run.GetAdjustedRealTime();
        // Local runs carry no such counter, so they get no entry in trips.
        if (auto c = run.counters.find("smb_round_trips_per_destination"); c != run.counters.end())
          trips[run.benchmark_name()] = c->second;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns;
  std::map<std::string, double> trips;
};

void print_ratio(const RatioReporter& r, const char* what, const std::string& one, const std::string& ahead) {
  const auto a = r.ns.find(one);
  const auto b = r.ns.find(ahead);
  // A run that was skipped or filtered out has no entry; the last test guards the division below.
  if (a == r.ns.end() || b == r.ns.end() || b->second <= 0) {
    std::printf("%s: not measured\n", what);
    return;
  }
  // The ratio is the time at window 1 over the time at window 32: 1200 ms against 300 ms prints
  // 4.0x.
  std::printf("%s: window 32 is %.1fx as fast as window 1 (%.0f ms against %.0f ms for %d destinations)", what,
              a->second / b->second, b->second, a->second, kJobs * kDestinationsPerJob);
  if (auto t = r.trips.find(ahead); t != r.trips.end())
    std::printf("; SMB round trips (pipe reads and writes) per listed destination: %.3f (window 1: %.3f)", t->second,
                r.trips.count(one) ? r.trips.at(one) : 0.0);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Removes the library's own flags from argv, so a filter given on the command line works.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These names must match what the library builds from the registrations above. If an Arg or
  // Iterations value changes there but not here, the lookup misses and the line reads "not
  // measured".
  print_ratio(reporter, "local socket", "BM_ListLocal/1/real_time", "BM_ListLocal/32/real_time");
  print_ratio(reporter, "stand-in SMB", "BM_ListSmb/1/iterations:2/real_time", "BM_ListSmb/32/iterations:2/real_time");
  benchmark::Shutdown();
  return 0;
}
