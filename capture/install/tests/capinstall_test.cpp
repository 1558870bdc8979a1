// capinstall against a private registry, with lpadmin replaced by a recorder.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "brivon/capture/spooler_registry.h"
#include "brivon/testing/temp_dir.h"
#include "capinstall.h"

namespace brivon::capture {
namespace {

// Every run() of a test shares one temporary folder, so the registry written by one run is what
// the next run finds. No real lpadmin runs: ran_ records each command line, and lpadmin_status_ is
// the exit status it appears to have.
class CapinstallTest : public ::testing::Test {
 protected:
  struct Run {
    int exit;
    std::string out;
  };

  Run run(std::vector<std::string> args) {
    InstallSurroundings s;
    s.registry_path = dir_ / "registry.conf";
    s.library = "/opt/brivon/lib/libportcap32.so.1";
    s.ppd = "/opt/brivon/share/brivon/brivon-fax.ppd";
    s.backend = "/opt/brivon/lib/cups/backend/brivon";
    // Nothing listens at this path, so the port steps get no answer and take the way through the
    // registry file.
    s.job_socket = dir_ / "no-host";
    // Captures the fixture and not the status, so a test can change lpadmin_status_ between two
    // runs.
    s.run = [this](const std::vector<std::string>& argv) {
      ran_.push_back(argv);
      return lpadmin_status_;
    };
    std::ostringstream out;
    const int exit = run_capinstall(args, out, s);
    return {exit, out.str()};
  }

  // The output after the system line.
  static std::string body(const std::string& out) {
    utsname u{};
    ::uname(&u);
    // The banner depends on the machine the test runs on, so it is built from uname() as well and
    // cut off before the steps are compared.
    const std::string banner = "\n" + std::string(u.sysname) + " Version " + u.release + "\n\n";
    EXPECT_EQ(out.substr(0, banner.size()), banner);
    return out.substr(banner.size());
  }

  std::vector<std::string> ports() {
    auto names = registry_value_names(dir_ / "registry.conf", kPortsKey);
    // A failed read gives a marker entry, so a test that expects no ports cannot pass because of
    // it.
    return names ? *names : std::vector<std::string>{"<unreadable>"};
  }

  testing::TempDir dir_;
  std::vector<std::vector<std::string>> ran_;
  int lpadmin_status_ = 0;
};

TEST_F(CapinstallTest, InstallsOnceAndRemovesInAnyCase) {
  Run r = run({});
  EXPECT_EQ(body(r.out), "AddMonitor SUCCESS\n");
  EXPECT_EQ(r.exit, kInstallDone);
  auto monitors = registered_monitors(dir_ / "registry.conf");
  ASSERT_TRUE(monitors);
  ASSERT_EQ(monitors->size(), 1u);
  EXPECT_EQ((*monitors)[0].name, "Brivon Port");
  EXPECT_EQ((*monitors)[0].library, "/opt/brivon/lib/libportcap32.so.1");

  // The monitor is still registered from the first run, so adding it again fails.
  r = run({});
  EXPECT_EQ(body(r.out), "failure: AddMonitor (3006)\n");
  EXPECT_EQ(r.exit, kInstallFailed) << "a failure is not reported as success";

  r = run({"REMOVE"});
  EXPECT_EQ(body(r.out), "DeleteMonitor SUCCESS\n");
  EXPECT_EQ(r.exit, kInstallDone);
  // The extra words do not lead to the usage text: the removal is tried and fails because the run
  // before already removed the monitor.
  r = run({"remove", "and", "more"});
  EXPECT_EQ(body(r.out), "failure: DeleteMonitor (3000)\n");
  EXPECT_EQ(r.exit, kInstallFailed);
  ASSERT_TRUE(run({}).exit == kInstallDone);
  EXPECT_EQ(body(run({"Remove", "x"}).out), "DeleteMonitor SUCCESS\n") << "further arguments are ignored";
}

TEST_F(CapinstallTest, AnythingElsePrintsTheUsage) {
  const std::string usage =
      "usage: capinstall\n"
      "           to install Brivon print monitor, or:\n"
      "       capinstall remove\n"
      "           to remove Brivon print monitor.\n";
  // In turn: an operand other than "remove", an unknown option, a missing value, a server name
  // with a slash, the server ".", and a queue name with a leading '-'.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"install"}, {"--bogus"}, {"--queue"}, {"--queue", "a/b"}, {"--queue", "."}, {"--queue-name", "-x"}}) {
    const Run r = run(args);
    EXPECT_EQ(body(r.out), usage) << args[0];
    EXPECT_EQ(r.exit, kInstallUsage) << args[0];
  }
  // Arguments are checked before the first step, so a usage error runs no program and creates no
  // registry.
  EXPECT_TRUE(ran_.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "registry.conf"));
}

TEST_F(CapinstallTest, TheQueueOptionAddsThePortAndTheCupsQueue) {
  // The server is given with backslashes here and without them in the removal below; both must
  // lead to the port "\\faxsrv\Brivon", and the device URI has none.
  Run r = run({"--queue", "\\\\faxsrv", "--backend-dir", dir_.path()});
  EXPECT_EQ(body(r.out), "AddMonitor SUCCESS\nLinkBackend SUCCESS\nAddPort SUCCESS\nlpadmin SUCCESS\n");
  EXPECT_EQ(r.exit, kInstallDone);
  EXPECT_EQ(ports(), std::vector<std::string>{"\\\\faxsrv\\Brivon"}) << "no host runs: written for its start";
  EXPECT_EQ(std::filesystem::read_symlink(dir_ / "brivon"), "/opt/brivon/lib/cups/backend/brivon");
  ASSERT_EQ(ran_.size(), 1u);
  EXPECT_EQ(ran_[0], (std::vector<std::string>{"lpadmin", "-p", "brivon-fax", "-E", "-v", "brivon://faxsrv", "-P",
                                               "/opt/brivon/share/brivon/brivon-fax.ppd", "-D", "Brivon Fax", "-o",
                                               "printer-error-policy=abort-job"}));

  // lpadmin fails from here on, yet the port and the link must still be removed and the exit code
  // must show the failure.
  lpadmin_status_ = 1;
  r = run({"remove", "--queue", "faxsrv", "--queue-name", "fax2", "--backend-dir", dir_.path()});
  EXPECT_EQ(body(r.out), "DeleteMonitor SUCCESS\nfailure: lpadmin (1)\nDeletePort SUCCESS\nRemoveBackend SUCCESS\n");
  EXPECT_EQ(r.exit, kInstallFailed);
  EXPECT_EQ(ran_.back(), (std::vector<std::string>{"lpadmin", "-x", "fax2"}));
  EXPECT_TRUE(ports().empty());
  // is_symlink() looks at the link itself. exists() would follow it and also be false for a link
  // left behind whose target is not installed.
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "brivon"));
}

}  // namespace
}  // namespace brivon::capture
