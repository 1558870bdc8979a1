// COMMAND as the mail client calls it: MAILPEEK loaded by path, the server named by the At Work
// provider in the same process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>

#include "brivon/mailpeek/mailpeek.h"
#include "queue_fixture.h"

namespace brivon::mailpeek {
namespace {

using FxInitClient = uint16_t(const char*, const void*, uint32_t, const char*, const char*);
using FxInitModem = uint16_t(const char*, uint32_t*, uint16_t*, uint16_t*, void*);
using FxSendFax = uint16_t(const void*, uint32_t);
using Command = uint32_t(const MailCommandBlock*);

// Runs the whole path in one process: a fax is sent through the provider's functions, then COMMAND
// has to find the same server and list that fax.
TEST(MailCommand, OpensTheQueueOfTheProvidersServerOverTheMailWindow) {
  // Declared first and so destroyed last, after the server that keeps its files under it has gone.
  brivon::testing::TempDir dir;
  brivon::testing::ScopedEnv root("BRIVON_PIPE_ROOT", (dir / "pipes").c_str());
  brivon::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  std::filesystem::create_directories(dir / "config/brivon");
  std::ofstream(dir / "config/brivon/msmail.ini") << "[Custom Commands]\nFaxMgr=" << atwork::kMailCommandValue << "\n";
  auto o = emulator::quiet_options(dir / "pipes", dir / "data", {"faxsrv"}, "secret");
  o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
  emulator::EmulatorServer server(std::move(o), emulator::PasswordHashing::FastForTests);
  ASSERT_TRUE(server.start());
  // COMMAND logs on with the name of the user running the process, so the account must carry that
  // name or the queue window never opens.
  ASSERT_TRUE(server.add_account({.user = testing::local_user(), .full_name = "Mail user", .password = "pw",
                                  .rights = link::kRightSchedule | link::kRightCancel}));
  std::filesystem::create_directories(dir / "spool");
  ASSERT_TRUE(atwork::testing::write_mg3(dir / "spool/doc1.mg3"));

  void* lib = ::dlopen(MAILPEEK_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto init_client = reinterpret_cast<FxInitClient*>(::dlsym(lib, "FXNETINITCLIENT"));
  auto init_modem = reinterpret_cast<FxInitModem*>(::dlsym(lib, "FXNETINITLOGICALMODEM"));
  auto send = reinterpret_cast<FxSendFax*>(::dlsym(lib, "FXNETSENDFAX"));
  // Taken from the same loaded library as the provider functions, so COMMAND can see the server
  // name that init_modem is given below.
  auto command = reinterpret_cast<Command*>(::dlsym(lib, "COMMAND"));
  ASSERT_TRUE(init_client && init_modem && send && command);
  const u8 client[4] = {0, 0, 4, 0};
  ASSERT_EQ(init_client((dir / "spool").c_str(), client, sizeof client, "", ""), 0);
  ASSERT_EQ(init_modem("Brivon Fax Messaging Gateway on \\\\faxsrv", nullptr, nullptr, nullptr, nullptr), 0);
  atwork::testing::SendRequest request;
  request.time_kind = 2;
  request.hour = 23;
  const auto record = atwork::testing::send_record(request);
  ASSERT_EQ(send(record.data(), uint32_t(record.size())), 0);

  QMainWindow mail;
  QString title;
  // Starting values that the expectations below reject, so the test fails if the timer finds no
  // window.
  int rows = -1;
  bool mail_enabled = true;
  // COMMAND blocks while its window is open, so the checks are queued beforehand and run inside
  // the window's own event loop. Closing the window there is what lets COMMAND return.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    title = w->windowTitle();
    mail_enabled = mail.isEnabled();
    if (auto* list = w->findChild<QTreeWidget*>("queueList")) rows = list->topLevelItemCount();
    w->close();
  });
  const MailCommandBlock block{&mail};
  EXPECT_EQ(command(&block), 0u);
  EXPECT_EQ(title, "Brivon Fax Messaging Gateway on \\\\faxsrv");
  EXPECT_EQ(rows, 1);
  // Sampled while the queue window was open; the next line looks at the same widget after COMMAND
  // has returned.
  EXPECT_FALSE(mail_enabled);
  EXPECT_TRUE(mail.isEnabled());
}

}  // namespace
}  // namespace brivon::mailpeek
