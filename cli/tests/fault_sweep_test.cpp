// Every command against every message it sends, each answered with an error status, a dropped
// connection or a short reply: a command that exits 0 has printed its whole result, and none hangs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brivon/emulator/fault_plan.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/catalogue.h"
#include "demo_server.h"

namespace brivon::cli {
namespace {

using testing::DemoServer;
using testing::Outcome;

// The catalogue messages one channel carries, told by a record's function word and size.
class RecordingChannel final : public platform::Channel {
 public:
  RecordingChannel(std::unique_ptr<platform::Channel> inner, link::Channel kind, std::map<std::string, int>& sent)
      : inner_(std::move(inner)), kind_(kind), sent_(sent) {}
  bool write_all(std::span<const u8> bytes) override {
    if (kind_ == link::Channel::System && bytes.size() >= link::sys_header::kBody) {
      const u32 id = get_u32le(bytes, link::sys_header::kFunction);
      if (link::sys_size(id) == bytes.size()) ++sent_[std::string(link::sys_name(id))];
    } else if (kind_ == link::Channel::Faxbios && bytes.size() >= link::fb_header::kBody) {
      const u16 id = get_u16le(bytes, link::fb_header::kFunction);
      if (link::fb_size(id) == bytes.size()) ++sent_[std::string(link::fb_name(id))];
    }
    return inner_->write_all(bytes);
  }
  bool read_all(std::span<u8> bytes) override { return inner_->read_all(bytes); }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<platform::Channel> inner_;
  link::Channel kind_;
  std::map<std::string, int>& sent_;
};

class RecordingTransport final : public platform::Transport {
 public:
  explicit RecordingTransport(std::string root) : inner_(platform::make_socket_transport(std::move(root))) {}
  Result<std::unique_ptr<platform::Channel>> open(std::string_view pipe_path) override {
    auto c = inner_->open(pipe_path);
    if (!c) return c.error();
    const link::Channel kind =
        pipe_path == platform::faxbios_pipe_path("faxsrv") ? link::Channel::Faxbios : link::Channel::System;
    return std::unique_ptr<platform::Channel>(new RecordingChannel(std::move(*c), kind, sent));
  }
  std::map<std::string, int> sent;  // message name -> times written

 private:
  std::unique_ptr<platform::Transport> inner_;
};

// One command of the sweep. prepare (fault-free) gives the arguments that name what the run acts
// on; whole tells whether an output is the command's whole result.
struct SweepCommand {
  const char* name;
  const char* user;
  std::function<std::vector<std::string>(DemoServer&)> argv;
  std::function<bool(DemoServer&, const std::vector<std::string>& argv, const Outcome&, const Outcome& baseline)> whole;
  std::string input = testing::kTyped;
};
void PrintTo(const SweepCommand& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> fixed(std::vector<std::string> argv) { return argv; }
bool same_as_baseline(DemoServer&, const std::vector<std::string>&, const Outcome& o, const Outcome& baseline) {
  return o.out == baseline.out;
}

const std::string kLetter = std::string(BRIVON_CLI_SAMPLES) + "/letter.txt";

std::vector<std::string> send_argv() {
  return {"send", "-d", "5550123", "--at", "23:59", "--on", "2031-01-01", kLetter};
}

// A job of jsmith's, sent without faults, that the run may cancel or delete.
std::string fresh_job(DemoServer& demo) {
  demo.server().set_faults({});
  const Outcome sent = demo.run("jsmith", send_argv());
  EXPECT_EQ(sent.exit, 0) << sent.err;
  return sent.out.substr(0, sent.out.find('\n'));
}

bool lists_job(DemoServer& demo, const std::string& job) {
  demo.server().set_faults({});
  return demo.run("jsmith", {"status", "--json"}).out.find("{\"job\":" + job + ",") != std::string::npos;
}

// dir export and import work on a file of this process's own.
std::string exchange_file(const char* what) {
  struct RemovedAtExit {
    std::vector<std::string> paths;
    ~RemovedAtExit() {
      for (const std::string& p : paths) std::remove(p.c_str());
    }
  };
  static RemovedAtExit files;
  std::string path = "/tmp/brivon-sweep-" + std::string(what) + "-" + std::to_string(getpid()) + ".txt";
  if (std::find(files.paths.begin(), files.paths.end(), path) == files.paths.end()) files.paths.push_back(path);
  return path;
}
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const SweepCommand kCommands[] = {
    {"Whoami", "admin", [](DemoServer&) { return fixed({"whoami"}); }, same_as_baseline},
    {"Status", "admin", [](DemoServer&) { return fixed({"status", "--all"}); }, same_as_baseline},
    {"StatusJson", "jsmith", [](DemoServer&) { return fixed({"status", "--json"}); }, same_as_baseline},
    {"StatusReceive", "admin", [](DemoServer&) { return fixed({"status", "--receive", "--all"}); }, same_as_baseline},
    {"Dirs", "jsmith", [](DemoServer&) { return fixed({"dirs", "--json"}); }, same_as_baseline},
    {"Persons", "jsmith", [](DemoServer&) { return fixed({"persons", "Company Directory"}); }, same_as_baseline},
    {"Passwd", "jsmith", [](DemoServer&) { return fixed({"passwd"}); },
     [](DemoServer&, const std::vector<std::string>&, const Outcome& o, const Outcome&) {
       return o.out == "password changed for jsmith\n";
     },
     testing::kTyped + testing::kTyped + testing::kTyped},
    {"Send", "jsmith", [](DemoServer&) { return send_argv(); },
     [](DemoServer& demo, const std::vector<std::string>&, const Outcome& o, const Outcome&) {
       const std::string job = o.out.substr(0, o.out.find('\n'));
       return !job.empty() && o.out == job + "\n" && lists_job(demo, job);
     }},
    {"Wait", "jsmith", [](DemoServer&) { return fixed({"wait", "1", "--timeout", "0"}); }, same_as_baseline},
    {"Cancel", "jsmith", [](DemoServer& demo) { return std::vector<std::string>{"cancel", fresh_job(demo)}; },
     [](DemoServer&, const std::vector<std::string>& argv, const Outcome& o, const Outcome&) {
       return o.out == "canceled job " + argv[1] + " destination 0\n";
     }},
    {"Rm", "jsmith", [](DemoServer& demo) { return std::vector<std::string>{"rm", fresh_job(demo)}; },
     [](DemoServer& demo, const std::vector<std::string>& argv, const Outcome& o, const Outcome&) {
       return o.out == "deleted job " + argv[1] + "\n" && !lists_job(demo, argv[1]);
     }},
    // The first call checks the baseline itself: its file is the whole export.
    {"DirExport", "jsmith", [](DemoServer&) { return fixed({"dir", "export", "default", exchange_file("export")}); },
     [](DemoServer&, const std::vector<std::string>& argv, const Outcome& o, const Outcome& baseline) {
       static std::string whole_file;
       if (&o == &baseline) whole_file = file_text(argv[3]);
       return o.out == baseline.out && file_text(argv[3]) == whole_file && !whole_file.empty();
     }},
    {"DirImport", "jsmith",
     [](DemoServer&) {
       const std::string path = exchange_file("import");
       std::ofstream(path, std::ios::binary) << "Ng,Al,,,,555-0101,,\r\nOh,Bo,,,,555-0102,,\r\n[Pair]\r\nbegin\r\n"
                                                "Ng,Al,\r\nOh,Bo,\r\nend\r\n";
       return fixed({"dir", "import", "default", path, "--layout", "comma"});
     },
     same_as_baseline},
};

class FaultSweep : public ::testing::TestWithParam<SweepCommand> {};

// A run that has not ended in this time hangs: nothing here waits for a timer of its own.
constexpr auto kHangGuard = std::chrono::seconds(30);

TEST_P(FaultSweep, ExitZeroMeansTheWholeResult) {
  const SweepCommand& command = GetParam();
  DemoServer demo;
  ASSERT_TRUE(demo.start());
  RecordingTransport recorder(demo.pipe_root());

  // Without faults: the whole result, and the messages the command sends.
  std::vector<std::string> argv = command.argv(demo);
  recorder.sent.clear();
  const Outcome baseline = demo.run(command.user, argv, command.input, &recorder);
  ASSERT_EQ(baseline.exit, 0) << baseline.err;
  ASSERT_TRUE(command.whole(demo, argv, baseline, baseline)) << baseline.out;
  const std::map<std::string, int> sent = recorder.sent;
  ASSERT_FALSE(sent.empty());

  int runs = 0, zero = 0;
  for (const auto& [message, times] : sent) {
    std::vector<std::string> faults;
    for (const char* action : {"status=11", "drop", "short"}) {
      // Any status ends a SYS_FIND_FILE enumeration: an error there cannot be told from the end.
      if (message == "SYS_FIND_FILE" && std::string_view(action) == "status=11") continue;
      faults.push_back(message + ":" + action);
      // The same message again later: a listing that fails in the middle.
      if (times > 1) faults.push_back(message + ":" + action + ",after=1");
    }
    for (const std::string& fault : faults) {
      SCOPED_TRACE(fault);
      argv = command.argv(demo);
      emulator::FaultPlan plan;
      ASSERT_TRUE(plan.add(fault));
      demo.server().set_faults(plan);
      auto running = std::async(std::launch::async, [&] { return demo.run(command.user, argv, command.input); });
      if (running.wait_for(kHangGuard) != std::future_status::ready) {
        ADD_FAILURE() << command.name << " hangs under " << fault;
        std::cerr.flush();
        std::_Exit(1);  // the run cannot be stopped from here
      }
      const Outcome o = running.get();
      demo.server().set_faults({});
      ++runs;
      if (o.exit == 0) {
        ++zero;
        EXPECT_TRUE(command.whole(demo, argv, o, baseline)) << "exit 0 with a partial result:\n" << o.out << o.err;
      } else {
        EXPECT_NE(o.err, "") << "exit " << o.exit << " without a word";
      }
    }
  }
  std::cout << "fault sweep " << command.name << ": " << sent.size() << " messages, " << runs << " runs, " << zero
            << " exit 0, " << runs - zero << " failed as they should\n";
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::cli
