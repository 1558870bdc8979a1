// Request round trips through the link over the socket transport, next to a bare socket
// ping-pong of the same record size, run side by side; prints the link's cost as a ratio.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "brivon/link/link.h"
#include "brivon/platform/pipe_server.h"

namespace {

using brivon::u8;
using namespace brivon;

// Echoes every record back with status 0; the record length is read from its header.
void echo_records(platform::Channel& ch, size_t length_width) {
  // A 2-byte length reaches at most 65535, so it always fits this buffer; only a 4-byte length can
  // exceed it.
  std::vector<u8> record(65536);
  for (;;) {
    if (!ch.read_all(std::span<u8>(record).first(length_width))) return;
    // The length counts its own bytes: a record of 152 with a 4-byte length leaves 148 bytes to
    // read.
    const size_t size = length_width == 4 ? get_u32le(record, 0) : get_u16le(record, 0);
    // A size below length_width would wrap the unsigned subtraction below, and one above the
    // buffer would make the span run past its end.
    if (size < length_width || size > record.size()) return;
    if (!ch.read_all(std::span<u8>(record).subspan(length_width, size - length_width))) return;
    if (!ch.write_all(std::span<u8>(record).first(size))) return;
  }
}

// A server for both pipes of "bench" under a private root, for the life of the object.
class EchoServer {
 public:
  EchoServer() {
    // mkdtemp() replaces the X characters in place, so the template has to be a writable array,
    // not a string literal.
    char tmpl[] = "/tmp/bvb-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    root_ = tmpl;
    auto sys = platform::PipeListener::listen("\\\\bench\\pipe\\brivon", root_);
    auto fb = platform::PipeListener::listen("\\\\bench\\pipe\\faxbios.pip", root_);
    if (!sys || !fb) std::abort();
    sys_ = std::move(*sys);
    fb_ = std::move(*fb);
    // The threads start last because they dereference sys_ and fb_ at once. The width is the size
    // of the length field: 4 bytes on the system pipe, 2 on the other.
    threads_.emplace_back([this] { serve(*sys_, 4); });
    threads_.emplace_back([this] { serve(*fb_, 2); });
  }
  // join() returns only after serve() has left its loop, which takes an accept() without a
  // channel, so the listeners are shut down first. The folder goes last, when no thread uses it.
  ~EchoServer() {
    sys_->shutdown();
    fb_->shutdown();
    for (auto& t : threads_) t.join();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }

 private:
  // Serves one connection at a time: the next accept() waits until echo_records() returns for the
  // current client.
  static void serve(platform::PipeListener& listener, size_t width) {
    for (;;) {
      auto ch = listener.accept();
      if (!ch) return;
      echo_records(**ch, width);
    }
  }
  std::string root_;
  std::unique_ptr<platform::PipeListener> sys_, fb_;
  std::vector<std::thread> threads_;
};

EchoServer& server() {
  // Built on the first call, so a run filtered to the bare socket benchmarks starts no server or
  // threads; destroyed at program exit.
  static EchoServer s;
  return s;
}

// Transport and connection are set up before the loop, so the measured time covers only the
// requests and the clearing of the record.
void BM_LinkSysRequest(benchmark::State& state) {
  auto transport = platform::make_socket_transport(server().root());
  link::Link l(*transport);
  if (!l.set_server_name("bench") || !l.connect()) {
    state.SkipWithError("connect failed");
    return;
  }
  std::array<u8, link::sys_size(link::SYS_GET_USER)> record{};
  for (auto _ : state) {
    // The reply lands in the same array, so it is cleared to send the same request on each pass.
    record.fill(0);
    if (l.sys_request(record, link::SYS_GET_USER) != 0) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
  l.disconnect();
}

// The same measurement as BM_LinkSysRequest(), over the pipe whose records carry a 2-byte length.
void BM_LinkFaxRequest(benchmark::State& state) {
  auto transport = platform::make_socket_transport(server().root());
  link::Link l(*transport);
  if (!l.set_server_name("bench") || !l.connect()) {
    state.SkipWithError("connect failed");
    return;
  }
  std::array<u8, link::fb_size(link::FB_OPEN_SEND_FOLDER)> record{};
  for (auto _ : state) {
    record.fill(0);
    if (l.fax_request(record, link::FB_OPEN_SEND_FOLDER) != 0) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
  l.disconnect();
}

bool full_write(int fd, const u8* p, size_t n) {
  while (n) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return instead of a SIGPIPE that would end the process.
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}
bool full_read(int fd, u8* p, size_t n) {
  while (n) {
    const ssize_t r = ::recv(fd, p, n, 0);
    // A result of 0 means the peer has shut down its end; this is how the echo thread below learns
    // to stop.
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

// The same exchange on a bare Unix stream socket pair: write n bytes, read n bytes back.
void BM_BareSocketPingPong(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::thread echo([fd = fds[1], n] {
    std::vector<u8> buf(n);
    while (full_read(fd, buf.data(), n) && full_write(fd, buf.data(), n)) {
    }
  });
  std::vector<u8> buf(n);
  for (auto _ : state) {
    if (!full_write(fds[0], buf.data(), n) || !full_read(fds[0], buf.data(), n)) state.SkipWithError("io failed");
  }
  state.SetItemsProcessed(state.iterations());
  ::shutdown(fds[0], SHUT_RDWR);
  // The shutdown above makes the thread's recv() return 0 and ends its loop. The descriptors are
  // closed only after the join, since the thread still uses fds[1] until then.
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

// Much of a round trip is spent waiting for another thread, which CPU time would miss.
// UseRealTime() also adds "/real_time" to the name, which main() relies on.
BENCHMARK(BM_LinkSysRequest)->UseRealTime();
BENCHMARK(BM_BareSocketPingPong)->Arg(link::sys_size(link::SYS_GET_USER))->UseRealTime();
BENCHMARK(BM_LinkFaxRequest)->UseRealTime();
BENCHMARK(BM_BareSocketPingPong)->Arg(link::fb_size(link::FB_OPEN_SEND_FOLDER))->UseRealTime();

// Keeps each benchmark's time per round trip so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Takes single runs only, not aggregates such as mean or median; when a name is reported again,
  // the last value stays.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        ns_per_trip[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns_per_trip;
};

// Times are in nanoseconds, the default unit: 20000 for the link and 8000 for the bare socket
// print 50000/s, 125000/s and a ratio of 2.50. When a filter left out either benchmark, nothing is
// printed.
void print_ratio(const RatioReporter& r, const std::string& link_name, const std::string& bare_name) {
  const auto a = r.ns_per_trip.find(link_name);
  const auto b = r.ns_per_trip.find(bare_name);
  if (a == r.ns_per_trip.end() || b == r.ns_per_trip.end() || b->second <= 0) return;
  std::printf("%-28s %8.0f round trips/s  bare %8.0f/s  link/bare time ratio %.2f\n", link_name.c_str(),
              1e9 / a->second, 1e9 / b->second, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The keys must equal the registered names exactly; 152 and 24 are the Arg() values. If a record
  // size changes, the lookup finds nothing and the ratio line silently disappears.
  print_ratio(reporter, "BM_LinkSysRequest/real_time", "BM_BareSocketPingPong/152/real_time");
  print_ratio(reporter, "BM_LinkFaxRequest/real_time", "BM_BareSocketPingPong/24/real_time");
  benchmark::Shutdown();
  return 0;
}
