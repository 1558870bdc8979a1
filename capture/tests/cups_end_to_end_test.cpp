// Print to fax end to end: a real cupsd started here on a private configuration, socket, port and
// spool folder, with the queue brivon-fax that capinstall adds; brivon-spoold and the fax server
// emulator run in this process. lp jobs reach a fax monitor (the capture socket's client) as held
// files, or without one go straight to the server, which sends them to its own number.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "brivon/capture/capture_socket.h"
#include "brivon/capture/spool_host.h"
#include "brivon/emulator/server.h"
#include "brivon/records/link.h"
#include "capinstall.h"
#include "faxes_received.h"
#include "sample_pdf.h"

// The host schedules PDF jobs in this process through portcap32, whose poppler keeps a fontconfig
// pattern it never frees: not ours to report in the sanitizer build (the scheduler's own tests say
// the same from its PDF input).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace brivon::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kOwnNumber = "5550100";

// Runs a program with the test's environment and waits; its exit status (-1: did not run).
int run_program(const std::vector<std::string>& args, bool quiet = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool on_path(const char* program) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
    if (::access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A local TCP port nothing listens on now, for cupsd's own listener.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

class CupsEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!on_path("cupsd") || !on_path("lpadmin") || !on_path("lp")) {
      skip_ = "cupsd, lpadmin or lp is not installed (cups, cups-client)";
      return;
    }
    if (::geteuid() != 0) {
      // cupsd runs its filters and backends as lp, which only root can have it do.
      skip_ = "a private cupsd needs root";
      return;
    }
    char pattern[] = "/tmp/bvcups-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // CUPS's filters run as lp: they must reach the folders below.
    ::chmod(dir_.c_str(), 0755);
    for (const char* d : {"etc", "spool", "cache", "state", "log", "tmp", "bin", "bin/backend", "run"})
      fs::create_directories(dir_ + "/" + d);
    ::chmod((dir_ + "/tmp").c_str(), 01777);
    for (const char* d : {"filter", "cgi-bin", "daemon", "notifier", "monitor"})
      fs::create_symlink(std::string("/usr/lib/cups/") + d, dir_ + "/bin/" + d);
    // A copy, not a link: cupsd runs the backend as lp, which may not reach the build tree (a checkout
    // under /root, say).
    fs::copy_file(BRIVON_BACKEND_PATH, dir_ + "/bin/backend/brivon");
    ::chmod((dir_ + "/bin/backend/brivon").c_str(), 0755);
    for (const auto& e : fs::directory_iterator("/etc/cups"))
      if (e.path().extension() == ".types" || e.path().extension() == ".convs") fs::copy(e.path(), dir_ + "/etc/");
    socket_ = dir_ + "/cups.sock";
    write_text(dir_ + "/etc/cupsd.conf",
               "Listen " + socket_ + "\nListen 127.0.0.1:" + std::to_string(free_port()) + "\nLogLevel info\nWebInterface No\nBrowsing No\n"
               "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    write_text(dir_ + "/etc/cups-files.conf",
               "ServerRoot " + dir_ + "/etc\nRequestRoot " + dir_ + "/spool\nCacheDir " + dir_ + "/cache\n"
               "StateDir " + dir_ + "/state\nTempDir " + dir_ + "/tmp\nServerBin " + dir_ + "/bin\n"
               "DataDir /usr/share/cups\nAccessLog " + dir_ + "/log/access_log\nErrorLog " + dir_ +
               "/log/error_log\nPageLog " + dir_ + "/log/page_log\nSetEnv BRIVON_JOB_SOCKET " + dir_ + "/run/jobs\n");
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);

    cupsd_ = ::fork();
    if (cupsd_ == 0) {
      // cupsd ends with this process, whatever way it ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::execlp("cupsd", "cupsd", "-f", "-c", (dir_ + "/etc/cupsd.conf").c_str(), "-s",
               (dir_ + "/etc/cups-files.conf").c_str(), nullptr);
      ::_exit(127);
    }
    ASSERT_GT(cupsd_, 0);
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
      up = run_program({"lpstat", "-r"}, true) == 0;
      if (!up) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(up) << "cupsd did not start; see " << dir_ << "/log/error_log";

    auto o = emulator::quiet_options(dir_ + "/pipes", dir_ + "/data", {"faxsrv"}, "Adm1n-pw");
    o.fax_number = kOwnNumber;
    o.speed = 64;
    o.trusted_spooler_uids = {::geteuid()};
    emulator_ = new emulator::EmulatorServer(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(emulator_->start());
    const std::string me = ::getpwuid(::getuid())->pw_name;
    for (const std::string& user : {me, std::string("daemon")})
      ASSERT_TRUE(emulator_->add_account({.user = user, .password = "pw", .rights = link::kRightSchedule}));

    // capinstall registers the monitor and adds the port and the queue, then the host starts.
    InstallSurroundings s;
    s.registry_path = dir_ + "/registry.conf";
    s.library = BRIVON_PORTCAP32_PATH;
    s.ppd = BRIVON_FAX_PPD_PATH;
    s.backend = BRIVON_BACKEND_PATH;
    s.job_socket = dir_ + "/run/jobs";
    s.run = [](const std::vector<std::string>& argv) { return run_program(argv, true); };
    std::ostringstream out;
    ASSERT_EQ(run_capinstall(std::vector<std::string>{"--queue", "\\\\faxsrv"}, out, s), kInstallDone) << out.str();

    SpoolHostOptions h;
    h.job_socket = dir_ + "/run/jobs";
    h.capture_socket = dir_ + "/run/capture";
    h.spool_dir = dir_ + "/spool-fax";
    h.registry_path = dir_ + "/registry.conf";
    h.pipe_root = dir_ + "/pipes";
    auto host = SpoolHost::start(h);
    ASSERT_TRUE(host) << host.error().text();
    host_ = host->release();
  }

  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
    delete emulator_;
    emulator_ = nullptr;
    if (cupsd_ > 0) {
      ::kill(cupsd_, SIGTERM);
      ::waitpid(cupsd_, nullptr, 0);
      cupsd_ = 0;
    }
    ::unsetenv("CUPS_SERVER");
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_NE(host_, nullptr);
  }

  std::unique_ptr<CaptureClient> fax_monitor() {
    auto c = CaptureClient::connect({.socket_path = dir_ + "/run/capture", .spool_dir = dir_ + "/spool-fax"});
    EXPECT_TRUE(c) << (c ? "" : c.error().detail);
    return c ? std::move(*c) : nullptr;
  }

  // The next job the fax monitor gets within the time a job takes through CUPS.
  static std::optional<CapturedJob> next_job(CaptureClient& c, int ms = 15'000) {
    pollfd p{c.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return std::nullopt;
    auto job = c.receive();
    EXPECT_TRUE(job) << job.error().detail;
    return job ? std::optional(*job) : std::nullopt;
  }

  static std::string print(const std::vector<std::string>& options, const std::string& file) {
    std::vector<std::string> argv = {"lp", "-s", "-d", "brivon-fax"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    EXPECT_EQ(run_program(argv), 0);
    return file;
  }

  static size_t faxes_received() { return arrivals::faxes_received(*emulator_); }
  static bool wait_for_faxes(size_t n) { return arrivals::wait_for_faxes(*emulator_, n); }
  // Every job of the queue has ended (completed or not).
  static bool queue_idle() {
    for (int i = 0; i < 300; ++i) {
      std::string out = dir_ + "/lpstat.out";
      const pid_t pid = ::fork();
      if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        ::execlp("lpstat", "lpstat", "-o", "brivon-fax", nullptr);
        ::_exit(127);
      }
      ::waitpid(pid, nullptr, 0);
      if (fs::file_size(out) == 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  static std::string letter() {
    const std::string path = dir_ + "/letter.txt";
    write_text(path, "Dear Ann,\nthe figures you asked for are attached.\n\nBo\n");
    return path;
  }
  static std::string document_pdf() {
    using namespace imaging::testing;
    const std::string path = dir_ + "/doc.pdf";
    write_file(path, make_pdf({text_page(kLetterWidth, kLetterHeight, 1), text_page(kA4Width, kA4Height, 2)}));
    return path;
  }

  static bool is_pdf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    in.read(head, 4);
    return std::string(head) == "%PDF";
  }

  static inline std::string skip_, dir_, socket_;
  static inline pid_t cupsd_ = 0;
  static inline emulator::EmulatorServer* emulator_ = nullptr;
  static inline SpoolHost* host_ = nullptr;
};

TEST_F(CupsEndToEnd, TextAndPdfReachTheFaxMonitorAsHeldFiles) {
  auto monitor = fax_monitor();
  ASSERT_TRUE(monitor);
  const std::string mine = user_spool_dir(dir_ + "/spool-fax", ::getuid());
  struct Row {
    std::string file;
    std::string title;
  } rows[] = {{letter(), "Quarterly letter"}, {document_pdf(), "Two pages"}};
  for (const Row& r : rows) {
    print({"-t", r.title}, r.file);
    auto job = next_job(*monitor);
    ASSERT_TRUE(job) << r.title;
    EXPECT_EQ(job->document, r.title);
    EXPECT_EQ(fs::path(job->path).parent_path(), fs::path(mine));
    EXPECT_TRUE(is_pdf(job->path)) << "the queue's filters deliver PDF";
    struct stat st{};
    ASSERT_EQ(::stat(job->path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::getuid());
  }
  EXPECT_TRUE(queue_idle());
}

TEST_F(CupsEndToEnd, WithoutAFaxMonitorTheJobIsScheduledDirectly) {
  const size_t before = faxes_received();
  print({"-o", std::string("fax-number=") + kOwnNumber}, letter());
  ASSERT_TRUE(wait_for_faxes(before + 1)) << "the fax-number option names the recipient";
  print({"-t", std::string("fax:") + kOwnNumber + " Memo"}, document_pdf());
  ASSERT_TRUE(wait_for_faxes(before + 2)) << "so does a fax:NUMBER title";
  EXPECT_TRUE(queue_idle());
}

TEST_F(CupsEndToEnd, AnotherUsersJobNeverReachesThisUsersFaxMonitor) {
  if (::getuid() == 1) GTEST_SKIP() << "the test runs as the second account itself";
  auto monitor = fax_monitor();
  ASSERT_TRUE(monitor);
  const size_t before = faxes_received();
  // A job CUPS runs for the local account daemon: it is scheduled for daemon, not handed here.
  print({"-U", "daemon", "-o", std::string("fax-number=") + kOwnNumber}, letter());
  EXPECT_TRUE(wait_for_faxes(before + 1));
  EXPECT_TRUE(queue_idle());
  EXPECT_FALSE(next_job(*monitor, 200));
}

}  // namespace
}  // namespace brivon::capture
