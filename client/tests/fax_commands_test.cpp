// brivon32's View, Print, Save and Set Cover Page on a received fax, against the emulator: a test
// viewer that records its argument, a PDF printer read back with poppler, saved files read back
// with the image library, and the logo the server got.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QListView>
#include <QMdiArea>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "brivon/client/folders.h"
#include "brivon/emulator/server.h"
#include "brivon/events/folders.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "brivon/viewing/testing/scripted_associations.h"
#include "folder_window.h"
#include "main_window.h"
#include "received_fax_actions.h"
#include "sample_faxes.h"

namespace brivon::client::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs View, Print, Save and Set Cover Page from a real main window and looks for the result
// outside it: in the temporary folder, in the printed or saved file, in the server's file area, or
// in flags read over a second link. SetUp builds the server, the account, two faxes, the settings
// and the viewer script; start() then opens a window on them for smith or admin. File dialogs are
// replaced by callbacks and the account picker is answered by a ModalScript, both set before
// runCommand. The last test needs no window and talks to DesktopNotifier over a private D-Bus.
constexpr const char* kServer = "demo";
constexpr const char* kPassword = "Fax-pw1";

// Takes the bytes over unchanged, so it serves for images as well as text and comparisons are byte
// for byte.
std::string read_text(const std::string& path) {
  const std::vector<u8> bytes = brivon::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

class FaxCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // TMPDIR already points here, so the folder must exist before a command writes to it; tests
    // later check that it is empty again.
    fs::create_directory(dir_ / "tmp");
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {kServer}, kPassword);
    // A fixed clock keeps event times the same from run to run.
    o.manual_clock = 1709629200;
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    // The right given here is what the cover page test of this user relies on. The returned id
    // becomes the owner of both faxes, so it is checked before it is dereferenced.
    auto smith = server_->add_account(
        {.user = "smith", .full_name = "Ann Smith", .password = kPassword, .rights = link::kRightSetCoverPage});
    ASSERT_TRUE(smith);
    image_ = dir_ / "fine.tif";
    ASSERT_TRUE(brivon::testing::write_sample_fax(image_, {.pages = 3}));
    const std::string bytes = read_text(image_);
    auto fax = server_->add_received_fax({.image = {bytes.begin(), bytes.end()}, .owner = *smith, .pages = 3});
    // Same image and owner as the good fax; the status alone makes View refuse it.
    auto bad = server_->add_received_fax({.image = {bytes.begin(), bytes.end()}, .owner = *smith, .status = 14});
    ASSERT_TRUE(fax && bad);
    fax_ = *fax;
    bad_ = *bad;
    // Uses the server's own pipe directory, so the windows and server_flags() reach the same
    // emulator.
    transport_ = platform::make_socket_transport(o.pipe_root);
    ASSERT_TRUE(store_.create_key(platform::kClientSettingsKey));
    // Names the server in the settings, because the chooser in start() returns an empty choice.
    ASSERT_TRUE(store_.set(platform::kClientSettingsKey, "Preferred Server", std::string(kServer)));
    record_ = dir_ / "viewer-args";
    // Writes its arguments one to a line, so the recorded text ends in a newline; the View test
    // expects ".tif\n" for that reason.
    viewer_ = dir_.write("viewer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record_ + "'\n");
    ::chmod(viewer_.c_str(), 0700);
  }

  std::unique_ptr<MainWindow> start(std::string user = "smith") {
    ShellServices s;
    // A plain pointer to the fixture's store, which outlives the window because the window is a
    // local of the test body.
    s.settings = &store_;
    s.transport = transport_.get();
    s.chooser = [](std::string_view) { return link::ServerChoice{}; };
    s.environment.computer_name = [] { return std::string("workstation"); };
    // The user name is captured by value, as the window keeps these callbacks after start() has
    // returned.
    s.environment.os_user_name = [user] { return user; };
    s.logonDialog = [user](QWidget*, std::string_view) -> std::optional<link::LogonEntry> {
      return link::LogonEntry{user, kPassword};
    };
    s.openUrl = [](const QUrl&) { return true; };
    auto w = std::make_unique<MainWindow>(std::move(s));
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and would not compile
    // in a function that returns the window.
    EXPECT_TRUE(w->start());
    w->resize(900, 640);
    w->show();
    QApplication::processEvents();
    auto store = std::make_unique<viewing::testing::ScriptedAssociations>();
    // Leads from the extension to a type and from there to the recording script, with %1 as the
    // place of the file name.
    store->extension(".tif", "fax").command("fax", "open", viewer_ + " %1");
    w->faxActions().setAssociations(std::move(store));
    return w;
  }

  // Selects the receive row of an event in the active receive folder window.
  static void select(MainWindow& w, u16 event_id) {
    w.mdiArea()->setActiveSubWindow(w.folderWindow(Folder::Receive));
    const FolderRows& rows = w.folders().receive();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].id != event_id) continue;
      FolderWindow* fw = w.folderWindow(Folder::Receive)->folderWindow();
      fw->list()->setCurrentIndex(fw->rows()->index(int(i)));
      return;
    }
    ADD_FAILURE() << "no row of event " << event_id;
  }
  // The result refers into the window's rows, so use it at once and call again after a command or
  // refresh.
  static const FolderRow& row(MainWindow& w, u16 event_id) {
    for (const FolderRow& r : w.folders().receive().rows())
      if (r.id == event_id) return r;
    // Static, so that the returned reference stays valid; an unknown id yields a default row and
    // no failure of its own.
    static FolderRow none;
    return none;
  }
  // Logs on as administrator over a connection of its own, so the flags are those the server holds
  // and not what the window shows.
  u16 server_flags(u16 event_id) {
    link::Link link(*transport_);
    EXPECT_TRUE(link.set_server_name(kServer) && link.connect());
    // A separate store keeps this logon away from the window's settings.
    platform::MemorySettingsStore settings;
    link::Session session(link, settings, {});
    EXPECT_TRUE(session.logon("admin", kPassword));
    auto e = events::read_receive_event(link, event_id);
    return e ? e->flags : 0xFFFF;
  }

  brivon::testing::TempDir dir_;
  // Declared after dir_ because it needs its path. Members are destroyed in reverse order, so the
  // directory outlasts this variable, the server and the transport.
  brivon::testing::ScopedEnv tmpdir_{"TMPDIR", (dir_ / "tmp").c_str()};
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  platform::MemorySettingsStore store_;
  // It is not handed to the window: its existence is enough to receive the messages, so it has to
  // be constructed before a window starts.
  link::testing::ScriptedMessages messages_;
  std::string image_, record_, viewer_;
  u16 fax_ = 0, bad_ = 0;
};

TEST_F(FaxCommands, ViewStartsTheViewerAndTheRowTurnsViewed) {
  auto w = start();
  select(*w, fax_);
  // Taken before the command, so that the changed bitmap below can be put down to View.
  EXPECT_EQ(row(*w, fax_).bitmap, kBitmapNotViewed);
  w->runCommand(kCmdView);
  EXPECT_TRUE(messages_.calls().empty()) << messages_.calls()[0].text;
  ASSERT_TRUE(w->faxActions().viewers().wait_all_ended(10s));
  const std::string arg = read_text(record_);
  EXPECT_TRUE(arg.starts_with(dir_ / "tmp/~") && arg.ends_with(".tif\n")) << arg;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));  // removed as the viewer ended
  EXPECT_EQ(row(*w, fax_).bitmap, kBitmapViewed);
  EXPECT_EQ(server_flags(fax_) & viewing::kFlagViewed, viewing::kFlagViewed);

  // A fax received with errors is refused and keeps its bitmap.
  select(*w, bad_);
  w->runCommand(kCmdView);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{viewing::kStrCannotViewErrors}));
  EXPECT_EQ(row(*w, bad_).bitmap, kBitmapNotViewed);
}

TEST_F(FaxCommands, PrintPutsEveryPageOnPaperOfItsSize) {
  auto w = start();
  const std::string pdf = dir_ / "printed.pdf";
  // Redirects the window's own printer object to a PDF file, which lets the test measure the
  // pages.
  w->printer().setOutputFormat(QPrinter::PdfFormat);
  w->printer().setOutputFileName(QString::fromStdString(pdf));
  select(*w, fax_);
  w->runCommand(kCmdPrint);
  EXPECT_TRUE(messages_.calls().empty());
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
  // load_from_file gives null for a missing or unreadable file, so this has to hold before the
  // pages are counted.
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pages(), 3);
  poppler::page_renderer renderer;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // Sizes are in points, 72 to the inch: 1728 dots at 204 per inch are 8.47 inches or about 610
    // points, and 2156 lines at 196 per inch are 11 inches or 792 points.
    EXPECT_NEAR(page->page_rect().width(), 1728.0 / 204 * 72, 1.5);
    EXPECT_NEAR(page->page_rect().height(), 2156.0 / 196 * 72, 1.5);
    // At 10 dots per inch the page is about 85 by 110 pixels, enough to tell the band from white
    // paper.
    const poppler::image img = renderer.render_page(page.get(), 10, 10);
    // A pixel takes four bytes, stored blue, green, red, alpha on a little-endian machine, so + 1
    // picks green. For x = 42 that is byte 169 of the line. Lines are bytes_per_row() apart, which
    // need not equal four times the width.
    auto green = [&](int x, int y) {
      return reinterpret_cast<const unsigned char*>(img.const_data())[size_t(y) * img.bytes_per_row() + size_t(x) * 4 + 1];
    };
    // green() relies on this layout, so it is checked before the first pixel is read.
    ASSERT_EQ(img.format(), poppler::image::format_argb32);
    EXPECT_LT(green(img.width() / 2, img.height() / 8), 64);   // the black band at the top
    EXPECT_GT(green(img.width() / 2, img.height() / 2), 192);  // white in the middle
  }
  EXPECT_EQ(server_flags(fax_) & viewing::kFlagPrinted, viewing::kFlagPrinted);
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(FaxCommands, SaveWritesEachFormat) {
  auto w = start();
  select(*w, fax_);
  struct Row {
    viewing::SaveFormat format;
    int type;
    int pages;
  };
  for (const Row& r : {Row{viewing::SaveFormat::Dcx, IMG_DCX, 3}, Row{viewing::SaveFormat::Pcx, IMG_PCX, 1},
                       Row{viewing::SaveFormat::TiffG3, IMG_TIFF_II, 3}, Row{viewing::SaveFormat::TiffG4, IMG_TIFF_II, 3}}) {
    // The enum value gives each format its own file name. There is no extension, so the type
    // checked below cannot come from the name.
    const QString out = QString::fromStdString(dir_ / ("saved" + std::to_string(int(r.format))));
    ReceivedFaxActions::Dialogs d;
    // Captures out and r by reference, which holds because the command runs within the same pass
    // and the next pass installs new dialogs.
    d.saveFile = [&](QWidget*) { return std::optional(ReceivedFaxActions::SaveChoice{out, r.format}); };
    w->faxActions().setDialogs(d);
    w->runCommand(kCmdSave);
    ImgFile* f = ImgOpenFile(out.toLocal8Bit().constData(), IMG_NONE, 0);
    ASSERT_NE(f, nullptr) << out.toStdString();
    EXPECT_EQ(ImgGetFileType(f), r.type);
    EXPECT_EQ(ImgGetPageCount(f), r.pages);
    ImgCloseFile(f);
  }
  // Only PCX leaves pages out, and says so.
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "The PCX file holds only the first page of this 3-page fax.");
  messages_.clear();

  // A failed conversion says so and leaves nothing.
  ReceivedFaxActions::Dialogs d;
  d.saveFile = [&](QWidget*) {
    // The folder does not exist, so the file cannot be created there.
    return std::optional(ReceivedFaxActions::SaveChoice{QString::fromStdString(dir_ / "no/such/folder/x.tif"),
                                                        viewing::SaveFormat::TiffG4});
  };
  w->faxActions().setDialogs(d);
  w->runCommand(kCmdSave);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{viewing::kStrConversionFailed}));
}

TEST_F(FaxCommands, SetCoverPageUploadsTheUsersLogo) {
  auto w = start();
  ReceivedFaxActions::Dialogs d;
  QString chosen = QString::fromStdString(image_);
  // Captures chosen by reference: assigning a new path further down changes the next answer
  // without installing the dialogs again.
  d.openCoverImage = [&](QWidget*) { return chosen; };
  w->faxActions().setDialogs(d);
  w->runCommand(kCmdSetCoverPage);
  EXPECT_TRUE(messages_.calls().empty());
  // The logo is stored under the account's name and is byte for byte the chosen file.
  EXPECT_EQ(read_text(server_->file_area() + "/DATA/LOGO/smith.lgo"), read_text(image_));

  chosen = QString::fromStdString(dir_.write("letter.txt", "not an image"));
  w->runCommand(kCmdSetCoverPage);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{viewing::kStrNotSupported}));
}

TEST_F(FaxCommands, AnAdministratorPicksTheAccountOfTheCoverPage) {
  auto w = start("admin");
  ReceivedFaxActions::Dialogs d;
  d.openCoverImage = [&](QWidget*) { return QString::fromStdString(image_); };
  w->faxActions().setDialogs(d);
  const std::string logo = server_->file_area() + "/DATA/LOGO/smith.lgo";
  brivon::testing::ModalScript pick({[](QWidget& picker) {
    EXPECT_EQ(picker.objectName(), QStringLiteral("accountPicker"));
    auto* list = brivon::testing::child<QTreeWidget>(picker, "entries");
    // An exact match, so that an account merely containing the name is not picked.
    const QList<QTreeWidgetItem*> smith = list->findItems(QStringLiteral("smith"), Qt::MatchExactly);
    ASSERT_EQ(smith.size(), 1);
    smith.front()->setSelected(true);
    brivon::testing::child<QPushButton>(picker, "ok")->click();
  }});
  w->runCommand(kCmdSetCoverPage);
  EXPECT_EQ(pick.remaining(), 0u);
  EXPECT_TRUE(messages_.calls().empty());
  EXPECT_EQ(read_text(logo), read_text(image_));

  // Cancel in the picker stores nothing.
  fs::remove(logo);
  brivon::testing::ModalScript cancel(
      {[](QWidget& picker) { brivon::testing::child<QPushButton>(picker, "cancel")->click(); }});
  w->runCommand(kCmdSetCoverPage);
  // Shows that the picker did open, without which the missing logo would prove nothing.
  EXPECT_EQ(cancel.remaining(), 0u);
  EXPECT_TRUE(messages_.calls().empty());
  EXPECT_FALSE(fs::exists(logo));
}

// Keeps the text and the callback instead of showing a notification, so a test can call open()
// later as if the user had clicked. A further notification replaces the kept callback.
class RecordingNotifier : public FaxNotifier {
 public:
  bool notify(const QString& summary, const QString& body, std::function<void()> open) override {
    shown.push_back(summary + " / " + body);
    // The parameter hides the member of the same name, hence this->.
    this->open = std::move(open);
    return true;
  }
  std::vector<QString> shown;
  std::function<void()> open;
};

TEST_F(FaxCommands, NewFaxNotificationOpensTheFax) {
  // Written before start(), so the window finds the setting from the beginning.
  ASSERT_TRUE(store_.set(platform::kClientSettingsKey, "Notify", std::string("1")));
  auto w = start();
  auto notifier = std::make_unique<RecordingNotifier>();
  // Ownership moves to the fax actions in the next line; this pointer stays good while they keep
  // the notifier.
  RecordingNotifier* seen = notifier.get();
  w->faxActions().setNotifier(std::move(notifier));
  // Drops whatever the start reported, so the later check sees just the refresh.
  messages_.clear();
  const std::string bytes = read_text(image_);
  // Added after the window has loaded its list, which is what makes the fax new at the refresh.
  auto fresh = server_->add_received_fax(
      {.image = {bytes.begin(), bytes.end()}, .owner = w->session().user_id(), .pages = 3, .sender = "ACME SALES"});
  ASSERT_TRUE(fresh);
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Receive));
  w->runCommand(kCmdRefresh);
  ASSERT_EQ(seen->shown.size(), 1u);
  EXPECT_EQ(seen->shown[0].toStdString(), "New faxes have been received. / From ACME SALES, 3 pages");
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrNewFaxes}));  // the window's own notice too
  seen->open();
  ASSERT_TRUE(w->faxActions().viewers().wait_all_ended(10s));
  // The viewer script has not run before in this test, so a filled record proves that the callback
  // started it.
  EXPECT_FALSE(read_text(record_).empty());
  EXPECT_EQ(row(*w, *fresh).bitmap, kBitmapViewed);
}

// The notification service of a private bus: answers Notify with id 7 and remembers the call.
class FakeNotifications : public QDBusVirtualObject {
 public:
  // Describes no interface; calls are answered by handleMessage alone.
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false leaves the call unhandled, and Qt answers it with an error.
    if (message.member() != QStringLiteral("Notify")) return false;
    calls.push_back(message.arguments());
    // The reply must carry an unsigned number, so the id is wrapped as uint; a plain int would go
    // out as a different D-Bus type.
    connection.send(message.createReply(QVariant::fromValue(uint(7))));
    return true;
  }
  std::vector<QList<QVariant>> calls;
};

TEST(DesktopNotifierTest, TalksToTheNotificationServiceAndRunsItsAction) {
  {  // No bus: nothing is sent and nothing fails.
    DesktopNotifier none(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    EXPECT_FALSE(none.notify(QStringLiteral("s"), QStringLiteral("b"), [] {}));
  }
  QProcess daemon;
  // --nofork keeps the daemon a child that can be stopped at the end, and --print-address is how
  // the test learns where the bus listens.
  daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address")});
  // A machine without the daemon skips the rest instead of failing.
  if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) GTEST_SKIP() << "no dbus-daemon";
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  {
    // Service and client get different connection names, because Qt returns the existing
    // connection for a name already in use.
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    // The object is registered before the service name is claimed, so a caller that sees the name
    // finds something to answer it.
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("client")));
    int opened = 0;
    ASSERT_TRUE(notifier.notify(QStringLiteral("New faxes"), QStringLiteral("From ACME"), [&] { ++opened; }));
    // Both ends live in this thread, so the loop below has to run events for the call to arrive
    // and its reply to come back; it gives up after five seconds.
    QElapsedTimer t;
    t.start();
    while (notifier.pending() == 0 && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(fake.calls.size(), 1u);
    // Arguments of Notify count from 0: the summary is number 3 and the list of actions number 5.
    EXPECT_EQ(fake.calls[0].value(3).toString(), QStringLiteral("New faxes"));
    EXPECT_TRUE(fake.calls[0].value(5).toStringList().contains(QStringLiteral("open")));
    ASSERT_EQ(notifier.pending(), 1u);

    QDBusMessage invoked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("ActionInvoked"));
    // Must repeat the id the fake service handed out, since the notifier finds the action to run
    // by it.
    invoked << uint(7) << QStringLiteral("open");
    service.send(invoked);
    // Gives the second wait its own five seconds.
    t.restart();
    while (opened == 0 && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(opened, 1);
    // Running the action also drops the entry.
    EXPECT_EQ(notifier.pending(), 0u);
    // The fake is a local that ends with this block, while the named connection lives on, so it is
    // taken off the bus first.
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }
  // Done after the block, when the notifier and the local connection objects are gone.
  QDBusConnection::disconnectFromBus(QStringLiteral("service"));
  QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  daemon.terminate();
  // Waits for the exit, so the QProcess is not destroyed while its daemon still runs.
  daemon.waitForFinished(5000);
}

}  // namespace
}  // namespace brivon::client::ui
