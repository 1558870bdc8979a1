// One send job with a 1 MB document through ScheduleFax, next to the bare upload of the same file
// in 4,096-byte chunks, both against the same in-process server on a private pipe root. The
// server acknowledges every record and file chunk; the job's cost over the upload is what the
// scheduler adds (session, job records, directory open and close).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/link/link.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/catalogue.h"
#include "brivon/scheduling/schedule.h"

namespace {

using namespace brivon;

constexpr size_t kDocumentSize = 1 << 20;

// Answers each faxbios request with its own bytes and status 0, the fields a job needs filled;
// file chunks are read with their transfer block and acknowledged with the header.
void serve_faxbios(platform::Channel& ch) {
  // A record's size is a 16-bit field, at most 65,535, so this buffer holds whatever a client can
  // announce.
  std::vector<u8> record(65536);
  std::vector<u8> block(link::kTransferBufferSize);
  u32 next_file = 1;
  for (;;) {
    if (!ch.read_all(std::span<u8>(record).first(2))) return;
    const size_t size = get_u16le(record, 0);
    // The size counts its own two bytes, so the next read asks for size - 2. A size below 8 could
    // not hold the fields at offsets 2 and 6.
    if (size < 8 || size > record.size()) return;
    if (!ch.read_all(std::span<u8>(record).subspan(2, size - 2))) return;
    const u16 id = get_u16le(record, 2);
    // A transfer block follows this record on the pipe, with a 16-bit size of its own. It has to
    // be read off even though its content is dropped, or its first bytes would be taken for the
    // next record's size.
    if (id == link::FB_FILE_WRITE) {
      if (!ch.read_all(std::span<u8>(block).first(2))) return;
      const size_t n = get_u16le(block, 0);
      if (n < 4 || n > block.size() || !ch.read_all(std::span<u8>(block).subspan(2, n - 2))) return;
    }
    // Replies are made in the request's own buffer: a few fields are filled in and the rest goes
    // back as it came.
    switch (id) {
      case link::FB_OPEN_SESSION: put_u16le(record, 6, 0x42); break;
      case link::FB_CREATE_JOB: put_u16le(record, 12, 0x0123); break;
      case link::FB_OPEN_DIRECTORY: put_u16le(record, 174, 0x21); break;
      case link::FB_FILE_OPEN: {
        char name[16];
        // The first file becomes Q0000001.FAX. Even a ten-digit number fits: 1 + 10 + 4 characters
        // and the terminator are exactly 16.
        std::snprintf(name, sizeof name, "Q%07u.FAX", next_file);
        // The number is stored before it is increased, so it matches the one in the name.
        put_u32le(record, 92, next_file++);
        put_text(record, 12, 80, name);
        break;
      }
      default: break;
    }
    if (!ch.write_all(std::span<u8>(record).first(size))) return;
  }
}

// Framing differs from the other pipe: the size is 32 bits wide and the id sits at offset 4. The
// size comes from the wire unbounded, so the check against the buffer is needed before the rest is
// read.
void serve_system(platform::Channel& ch) {
  std::vector<u8> record(65536);
  for (;;) {
    if (!ch.read_all(std::span<u8>(record).first(4))) return;
    const size_t size = get_u32le(record, 0);
    if (size < 12 || size > record.size()) return;
    if (!ch.read_all(std::span<u8>(record).subspan(4, size - 4))) return;
    if (get_u32le(record, 4) == link::SYS_GET_USER) put_text(record, 20, 16, "BENCH");
    if (!ch.write_all(std::span<u8>(record).first(size))) return;
  }
}

// A server for both pipes of "qplanbench" under a private root, and a client's two open channels.
class JobServer {
 public:
  // The order matters: both listeners must exist before the client opens its channels, and each
  // accept thread uses a listener already stored in its member. A setup failure aborts, as the
  // benchmarks cannot run without the server.
  JobServer() {
    char tmpl[] = "/tmp/bvq-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    root_ = tmpl;
    auto sys = platform::PipeListener::listen(platform::system_pipe_path("qplanbench"), root_);
    auto fb = platform::PipeListener::listen(platform::faxbios_pipe_path("qplanbench"), root_);
    if (!sys || !fb) std::abort();
    sys_ = std::move(*sys);
    fb_ = std::move(*fb);
    threads_.emplace_back([this] { accept_and_serve(*sys_, serve_system); });
    threads_.emplace_back([this] { accept_and_serve(*fb_, serve_faxbios); });
    transport_ = platform::make_socket_transport(root_);
    auto s = transport_->open(platform::system_pipe_path("qplanbench"));
    auto f = transport_->open(platform::faxbios_pipe_path("qplanbench"));
    if (!s || !f) std::abort();
    system_ = std::move(*s);
    faxbios_ = std::move(*f);

    document_ = root_ + "/document.txt";
    std::ofstream out(document_, std::ios::binary);
    std::string line(78, 'x');
    line += "\r\n";
    // Lines are 80 bytes with their ending, and the loop writes whole lines. The file therefore
    // has 13,108 lines or 1,048,640 bytes, 64 more than kDocumentSize.
    for (size_t n = 0; n < kDocumentSize; n += line.size()) out << line;
  }
  // Closing the client's channels ends the serving loops, whose next read fails; the shutdowns
  // wake a thread still in accept. Only then can the joins finish, and the folder is removed once
  // no thread uses it.
  ~JobServer() {
    system_->close();
    faxbios_->close();
    sys_->shutdown();
    fb_->shutdown();
    for (auto& t : threads_) t.join();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  platform::Channel* system() { return system_.get(); }
  platform::Channel* faxbios() { return faxbios_.get(); }
  const std::string& document() const { return document_; }

 private:
  template <typename Serve>
  static void accept_and_serve(platform::PipeListener& listener, Serve serve) {
    // Takes a single connection and then ends, so a second client on the same pipe would not be
    // served.
    auto ch = listener.accept();
    if (ch) serve(**ch);
  }

  std::string root_;
  std::string document_;
  std::unique_ptr<platform::PipeListener> sys_, fb_;
  std::vector<std::thread> threads_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<platform::Channel> system_, faxbios_;
};

// Built on first use and shared by both benchmarks, which run one after the other on the same two
// channels. Its destructor runs at program exit.
JobServer& server() {
  static JobServer s;
  return s;
}

void BM_UploadOnly(benchmark::State& state) {
  JobServer& s = server();
  link::Link link(s.system(), s.faxbios(), 7);
  // The session is opened and closed outside the loop, so its cost is not part of the upload time.
  if (link.open_session() != 0) state.SkipWithError("no session");
  for (auto _ : state) {
    std::string name;
    if (!link.put_server_file(s.document(), name)) state.SkipWithError("upload failed");
  }
  link.close_session();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDocumentSize));
}
// Much of the work happens in the server threads, so elapsed time is measured and not this
// thread's CPU time. UseRealTime also adds /real_time to the benchmark's name, which main relies
// on.
BENCHMARK(BM_UploadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScheduleJob(benchmark::State& state) {
  JobServer& s = server();
  // The call is filled in once, before timing starts, and reused for each iteration.
  scheduling::ScheduleCall call;
  call.faxbios = s.faxbios();
  call.system = s.system();
  call.user_id = 7;
  call.files = {scheduling::FileEntry{s.document(), "Bench", 0, 2}};
  scheduling::Recipient r;
  r.fax_number = "+1 555 0100";
  r.name = "Ada Lovelace";
  call.recipients = {r};
  call.options = scheduling::Options{};
  call.mode = scheduling::kModeMonitor;
  // A fixed name keeps the job independent of the machine the benchmark runs on.
  call.env.computer_name = [] { return std::string("BENCH"); };
  for (auto _ : state) {
    auto result = scheduling::schedule_fax(call);
    if (!result) state.SkipWithError(result.error().message);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDocumentSize));
}
BENCHMARK(BM_ScheduleJob)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Aggregates such as means are left out by the run type. With repetitions, the last one's time
  // stays in the map. The values are milliseconds because both benchmarks set that unit. The base
  // class still prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        ms_per_run[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ms_per_run;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The lookup needs the full name with its suffix. If a filter left out either benchmark, its
  // entry is missing and no ratio is printed.
  const auto job = reporter.ms_per_run.find("BM_ScheduleJob/real_time");
  const auto upload = reporter.ms_per_run.find("BM_UploadOnly/real_time");
  if (job != reporter.ms_per_run.end() && upload != reporter.ms_per_run.end() && upload->second > 0)
    std::printf("1 MB job %.2f ms, bare upload %.2f ms, job/upload time ratio %.2f\n", job->second, upload->second,
                job->second / upload->second);
  benchmark::Shutdown();
  return 0;
}
