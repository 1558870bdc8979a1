// The Schedule Fax dialogs offscreen against the in-process emulator with its demonstration
// content: a whole job picked from the phone list, the phone-directory cache across calls, the
// checks of OK, and the sub-dialogs' own checks.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/base/text.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/emulator/server.h"
#include "brivon/events/folders.h"
#include "brivon/imaging/pixkit.h"
#include "brivon/link/local_time.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/config.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/dialog_server.h"
#include "brivon/scheduling/schedule_dialogs.h"
#include "brivon/scheduling/strings.h"
#include "brivon/testing/modal.h"
#include <QPointer>
#include <QTimer>
#include <deque>
#include <map>
#include "brivon/testing/temp_dir.h"
#include "file_parameters_dialog.h"
#include "person_entry_dialog.h"
#include "schedule_fax_dialog.h"
#include "test_images.h"

namespace brivon::scheduling {
namespace {

using brivon::testing::child;
namespace fs = std::filesystem;

// The emulator in SetUp() is created under this server name and its link is told the same name;
// the password likewise serves both the emulator's options and the logon.
constexpr const char* kServer = "demo";
constexpr const char* kPassword = "demopw";
// Both the server's manual clock and the env.now of call() use this value, so the dates in the
// tests are fixed: one day and one hour on from here is March 6, 10:00.
constexpr u32 kStartClock = 1709629200;  // 2024-03-05 09:00:00, a Tuesday

// The system channel in front of the emulator: counts requests, and answers the cover page and
// font requests itself when the emulator does not serve them. The faxbios side only counts.
class FrontChannel : public platform::Channel {
 public:
  // The inner channel is borrowed, not owned, so the link it comes from has to outlive this
  // object.
  FrontChannel(platform::Channel* inner, bool system) : inner_(inner), system_(system) {}

  // On the system side one write does the whole exchange: it sends the request, reads the reply
  // into reply_ and leaves it there for read_all(). That is the only way to look at the status and
  // replace a refusal before the caller sees it.
  bool write_all(std::span<const u8> bytes) override {
    if (!system_) {
      // A faxbios write counts as a request only if it has at least 8 bytes and its first 16-bit
      // word equals its own length; the id is then the word at offset 2. Other writes pass through
      // uncounted.
      if (bytes.size() >= 8 && get_u16le(bytes, 0) == bytes.size()) ++counts_[get_u16le(bytes, 2)];
      return inner_->write_all(bytes);
    }
    // A system request carries its id as 32 bits at offset 4 and its status at offset 8, so this
    // path expects at least 12 bytes.
    const u32 id = get_u32le(bytes, 4);
    ++counts_[id];
    // The reply is read into a buffer of exactly the request's length, as a system record is
    // answered in its own size.
    reply_.assign(bytes.begin(), bytes.end());
    if (!inner_->write_all(bytes) || !inner_->read_all(reply_)) return false;
    // A status of zero means the emulator served the request, and its reply is kept; only a
    // refusal gets a substitute answer.
    if (get_u32le(reply_, 8) != 0) answer(id);
    return true;
  }
  bool read_all(std::span<u8> bytes) override {
    if (!system_) return inner_->read_all(bytes);
    // The stored reply is handed over whole or not at all: a read of another length fails. Reading
    // does not consume the reply, which stays until the next write replaces it.
    if (bytes.size() != reply_.size()) return false;
    std::copy(reply_.begin(), reply_.end(), bytes.begin());
    return true;
  }
  // Closing is ignored because the fixture goes on using the same link after a schedule_fax()
  // call, to read the job back or to change the user record.
  void close() override {}

  // Looks the id up without inserting it, so an id that was not requested gives 0.
  int count(u32 id) const {
    auto it = counts_.find(id);
    return it == counts_.end() ? 0 : it->second;
  }
  void clear() { counts_.clear(); }

 private:
  // Edits reply_ in place and sets the status at offset 8 to zero, which turns the refusal into a
  // success. Any other id leaves the refusal as it came.
  void answer(u32 id) {
    if (id == link::SYS_GET_COVER_PAGE) {
      const bool personal = link::get(reply_, link::CoverPageRec::which) == link::kCoverPagePersonal;
      put_text(reply_, link::CoverPageRec::name.at, link::CoverPageRec::name.width, personal ? "JSMITH" : "STANDARD");
      put_u32le(reply_, 8, 0);
    } else if (id == link::SYS_ENUM_FONTS) {
      static const std::pair<const char*, const char*> kFonts[] = {{"cour12.fnt", "Courier 12"}, {"helv10.fnt", "Helvetica 10"}};
      const u32 index = link::get(reply_, link::FontRec::index);
      // An index past the table keeps the refusal, which marks the end of the fonts, and it also
      // guards the array access below. With five fonts served by the emulator, indexes 0 to 4
      // succeed there and index 5 stays refused here, six requests in all.
      if (index >= std::size(kFonts)) return;
      put_text(reply_, link::FontRec::file.at, link::FontRec::file.width, kFonts[index].first);
      put_text(reply_, link::FontRec::display.at, link::FontRec::display.width, kFonts[index].second);
      put_u32le(reply_, 8, 0);
    }
  }

  platform::Channel* inner_;
  bool system_;
  // Holds the last system reply between write_all() and read_all(); the faxbios side does not use
  // it.
  std::vector<u8> reply_;
  std::map<u32, int> counts_;
};

bool write_tiff(const std::string& path) { return testing::write_image(path, IMG_TIFF_II, 1728, COMP_G3); }

// Drives modal dialogs by their object names, each one once, in the order each name's steps are
// given: a dialog that closes hands the focus back to its parent, which must not take the next step.
class ModalDriver : public QObject {
 public:
  using Step = std::function<void(QWidget&)>;
  // A zero interval lets poll() run whenever an event loop is idle, including the nested loop of a
  // modal dialog. The driver must therefore exist before the call that opens the dialogs, since
  // that call blocks.
  explicit ModalDriver(std::map<QString, std::deque<Step>> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start(0);
  }
  // Counts the steps not yet handed out. Zero shows that each expected dialog did open; a step
  // counts as taken once it is queued, before it has run.
  size_t remaining() const {
    size_t n = 0;
    for (const auto& [name, steps] : steps_) n += steps.size();
    return n;
  }

 private:
  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    // A dialog may already be the active modal one before it is shown, so its step waits until it
    // is visible.
    if (w == nullptr || !w->isVisible()) return;
    // The entries are QPointers, which become null when their widget is destroyed. A later dialog
    // created at the same address is thus not mistaken for one already served.
    for (const QPointer<QWidget>& p : seen_)
      if (p.data() == w) return;
    auto it = steps_.find(w->objectName());
    // A dialog without a step left is not touched and stays open.
    if (it == steps_.end() || it->second.empty()) return;
    seen_.emplace_back(w);
    // The step runs after poll() has returned, so that a step which opens further dialogs does not
    // hold up the timer that serves them. With w as the context object, the step is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, w, [w, step = std::move(it->second.front())] { step(*w); });
    // The queued lambda already owns the step, so removing the moved-from entry here does not
    // affect it.
    it->second.pop_front();
  }

  std::map<QString, std::deque<Step>> steps_;
  std::vector<QPointer<QWidget>> seen_;
  QTimer timer_;
};

// Runs a test's own code on the real Schedule Fax dialog of a schedule_fax() call, then cancels.
class ProbeDialog : public ScheduleDialog {
 public:
  std::function<void(ScheduleFaxDialog&)> probe;
  // The dialog is constructed but never shown or executed; the probe works on it directly after
  // the constructor has loaded the directory. Returning no plan counts as a cancel, so
  // schedule_fax() reports failure in these tests even when all went well.
  std::optional<JobPlan> run(DialogContext& context) override {
    ScheduleFaxDialog dialog(nullptr, context, {});
    if (probe) probe(dialog);
    return std::nullopt;
  }
};

// Each test gets its own emulator, data folder and logged-on link. Calls under test go through the
// two FrontChannels, while the helpers talk to link_ directly and so leave the counts alone.
class ScheduleDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {kServer}, kPassword);
    o.manual_clock = kStartClock;
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->seed_demo());
    transport_ = platform::make_socket_transport(o.pipe_root);
    link_ = std::make_unique<link::Link>(*transport_);
    ASSERT_TRUE(link_->set_server_name(kServer));
    ASSERT_TRUE(link_->connect());
    // The same buffer carries the request and the reply: user and password go in, and the user id
    // is read out of it afterwards.
    std::array<u8, link::sys_size(link::SYS_LOGON)> logon{};
    put_text(logon, link::LogonRec::user.at, link::LogonRec::user.width, "jsmith");
    put_text(logon, link::LogonRec::password.at, link::LogonRec::password.width, kPassword);
    ASSERT_EQ(link_->sys_request(logon, link::SYS_LOGON), 0u);
    user_id_ = link::get(logon, link::LogonRec::user_id);
    // Wrapped only after the logon, so the logon is not among the counted requests.
    system_ = std::make_unique<FrontChannel>(link_->system_channel(), true);
    faxbios_ = std::make_unique<FrontChannel>(link_->faxbios_channel(), false);
    // Cover message files land in a folder of this test.
    fs::create_directories(dir_ / "tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    // Each test starts as a fresh process would.
    phone_directory_cache().drop();
    phone_directory_cache().set_name({});
    // The font list outlives a single call, so a list kept from an earlier test would spoil the
    // expected number of font requests.
    forget_server_fonts();
  }
  void TearDown() override {
    // The installed dialog is a plain pointer to an object of the test body, so it must not stay
    // registered for the next test.
    set_schedule_dialog(nullptr);
    ::unsetenv("TMPDIR");
  }

  ScheduleCall call() {
    ScheduleCall c;
    c.faxbios = faxbios_.get();
    c.system = system_.get();
    c.user_id = user_id_;
    c.env.now = [] { return kStartClock; };
    c.env.computer_name = [] { return std::string("workstation"); };
    return c;
  }

  // Reads the whole user record, changes one field and writes it back, so the other fields keep
  // their values. The name goes in as raw bytes because a test puts a byte above 0x7F in it.
  void set_default_directory(const std::string& raw_name) {
    std::array<u8, link::sys_size(link::SYS_GET_USER)> user{};
    link::put(user, link::UserRec::user_id, user_id_);
    ASSERT_EQ(link_->sys_request(user, link::SYS_GET_USER), 0u);
    put_raw_text(user, link::UserRec::default_directory.at, link::UserRec::default_directory.width, raw_name);
    ASSERT_EQ(link_->sys_request(user, link::SYS_PUT_USER), 0u);
  }

  std::string default_directory() {
    std::array<u8, link::sys_size(link::SYS_GET_USER)> user{};
    link::put(user, link::UserRec::user_id, user_id_);
    // EXPECT rather than ASSERT, as the ASSERT macros return without a value and this function
    // returns a string.
    EXPECT_EQ(link_->sys_request(user, link::SYS_GET_USER), 0u);
    return get_raw_text(user, link::UserRec::default_directory.at, link::UserRec::default_directory.width);
  }

  // Wants exactly one match. A failed ASSERT leaves only this helper: the caller runs on with the
  // previous selection.
  static void selectItem(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found.front());
  }

  // Members are destroyed in reverse order, so this folder goes last, after the server that works
  // in it, and the channels go before the link they borrow from.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  std::unique_ptr<FrontChannel> system_;
  std::unique_ptr<FrontChannel> faxbios_;
  u32 user_id_ = 0;
  link::testing::ScriptedMessages messages_;
};

TEST_F(ScheduleDialogs, AJobPickedFromThePhoneListReachesTheSendFolder) {
  const std::string letter = dir_ / "letter.txt";
  const std::string page = dir_ / "page.tif";
  std::ofstream(letter) << "Dear Anna,\r\nthe plans are attached.\r\n";
  ASSERT_TRUE(write_tiff(page));

  QtScheduleDialog& dialog = qt_schedule_dialog();
  dialog.set_file_chooser([&](QWidget*) { return QStringList{QString::fromStdString(letter), QString::fromStdString(page)}; });
  install_schedule_dialogs();
  messages_.answer_next(link::Answer::Yes);  // select all members of the group

  const std::string shot = std::string(BRIVON_SHOT_DIR) + "/schedule_fax.png";
  std::vector<std::string> listed;
  // The steps run inside the schedule_fax() call below. The Schedule Fax step itself opens the
  // File Parameters and Cover Page dialogs, whose steps run while its click() calls are still
  // waiting.
  ModalDriver script({
      {QStringLiteral("scheduleFax"), {[&](QWidget& w) {
        auto& d = static_cast<ScheduleFaxDialog&>(w);
        auto* phone = child<QListWidget>(w, "phoneList");
        for (int i = 0; i < phone->count(); ++i) listed.push_back(phone->item(i)->text().toStdString());
        for (const char* name : {"Kowalski, Anna", "Smith, Jane", "Family"}) {
          selectItem(phone, QString::fromLatin1(name));
          child<QPushButton>(w, "addButton")->click();
        }
        child<QPushButton>(w, "addFileButton")->click();  // two File Parameters dialogs follow
        // Scheduled time: tomorrow at 10 o'clock.
        child<QComboBox>(w, "timeChoice")->setCurrentIndex(2);
        auto* date = child<controls::FxUpDown>(w, "dateField");
        // In "03 / 05 / 2024" position 5 is the first digit of the day, so the step changes the
        // day and not the month; for the time, position 0 picks the hour, 09 to 10.
        date->buddy()->setCursorPosition(5);
        date->stepUp();
        auto* time = child<controls::FxUpDown>(w, "timeField");
        time->buddy()->setCursorPosition(0);
        time->stepUp();
        EXPECT_EQ(date->buddy()->text().toStdString(), "03 / 06 / 2024");
        EXPECT_EQ(time->buddy()->text().toStdString(), "10 : 00 am");
        EXPECT_EQ(date->buddy()->selectedText().toStdString(), "06");
        // The default cover page with a message.
        auto* cover = child<QComboBox>(w, "coverChoice");
        EXPECT_FALSE(child<QPushButton>(w, "coverEditButton")->isEnabled());
        // Found by its text, since the entries of the combo box are not fixed: the dialog keeps
        // the choice behind each entry separately.
        cover->setCurrentIndex(cover->findText(QStringLiteral("Default")));
        child<QPushButton>(w, "coverEditButton")->click();  // the Cover Page dialog follows
        // Anna and Jane make two, and the group adds Jane and Peter: four, as Jane is not merged
        // with her earlier entry.
        EXPECT_EQ(d.destinations().size(), 4u);
        w.resize(w.sizeHint().expandedTo(QSize(760, 560)));
        // Lets the new size and layout take effect before the picture is taken.
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QString::fromStdString(shot)));
        child<QPushButton>(w, "okButton")->click();
      }}},
      {QStringLiteral("fileParameters"),
       {[](QWidget& w) { child<QPushButton>(w, "okButton")->click(); },
        [](QWidget& w) {
        EXPECT_FALSE(child<QCheckBox>(w, "scale")->isEnabled());  // 1728 pixels wide already
        child<QPushButton>(w, "okButton")->click();
      }}},
      {QStringLiteral("coverPage"), {[](QWidget& w) {
        child<QLineEdit>(w, "subject")->setText(QStringLiteral("Plans"));
        child<QPlainTextEdit>(w, "message")->setPlainText(QStringLiteral("Hello Anna,\nsee the plans."));
        child<QPushButton>(w, "okButton")->click();
      }}},
  });

  ScheduleCall c = call();
  auto scheduled = schedule_fax(c);
  ASSERT_TRUE(scheduled.ok()) << scheduled.error().text();
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_TRUE(fs::exists(shot));
  // Persons, company entries under the organisation rules, and the group.
  EXPECT_EQ(listed, (std::vector<std::string>{"Architects Bureau \u2014 Anna Kowalski", "Family", "Kowalski, Anna",
                                              "Smith, Jane", "Smith, Peter"}));
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrSelectGroup}));

  // Reads the job back from the server, so the checks below cover what was sent and not just what
  // the dialog held.
  auto job = events::read_whole_job(*link_, events::ReadBy::Id, scheduled->job_id);
  ASSERT_TRUE(job.ok()) << job.error().text();
  EXPECT_EQ(job->job.scheduled, link::to_local_epoch({2024, 3, 6, 10, 0, 0}).value());
  EXPECT_EQ(job->job.cover_page, "STANDARD@");
  EXPECT_EQ(job->job.subject, "Plans");
  EXPECT_EQ(job->job.sender, "jsmith");
  EXPECT_EQ(job->job.priority, "1");
  std::vector<std::string> names;
  for (const events::SendEvent& e : job->destinations) names.push_back(e.person.first_name + " " + e.person.last_name);
  EXPECT_EQ(names, (std::vector<std::string>{"Anna Kowalski", "Jane Smith", "Jane Smith", "Peter Smith"}));
  // The two chosen files and the cover message, which travels as a file of its own.
  ASSERT_EQ(job->files.size(), 3u);
  EXPECT_EQ(job->files[0].document_type, 2);  // the cover message, first
  EXPECT_EQ(job->files[1].document_type, 2);
  EXPECT_EQ(job->files[2].document_type, 3);
  EXPECT_EQ(job->files[0].resolution, 1);
  // No cover message file is left behind, and the cache file was never visible.
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(ScheduleDialogs, PhoneDirectoryCacheIsUsedUntilTheDefaultDirectoryChanges) {
  ProbeDialog probe;
  set_schedule_dialog(&probe);
  bool fromCache = false;
  std::vector<PhoneListItem> items;
  probe.probe = [&](ScheduleFaxDialog& d) {
    fromCache = d.loadedFromCache();
    items = d.phoneItems();
  };
  // Returns how many persons one call read from the server, where 0 means the list came from the
  // cache. Only the faxbios counts are cleared, so the system side adds up over all the calls for
  // the font check at the end.
  auto open = [&](const char* step) {
    faxbios_->clear();
    ScheduleCall c = call();
    EXPECT_FALSE(schedule_fax(c).ok()) << step;  // the probe cancels
    return faxbios_->count(link::FB_READ_PERSON);
  };

  EXPECT_EQ(open("first"), 3);
  EXPECT_FALSE(fromCache);
  const std::vector<PhoneListItem> first = items;
  EXPECT_EQ(open("second"), 0);
  EXPECT_TRUE(fromCache);
  EXPECT_EQ(items, first);
  EXPECT_TRUE(phone_directory_cache().exists());

  // Another default directory drops the cache; a shared one is never cached.
  set_default_directory("_000");
  EXPECT_EQ(open("shared"), 6);
  EXPECT_FALSE(phone_directory_cache().exists());
  EXPECT_EQ(open("shared again"), 6);

  // The changed mark drops the cache too, and is cleared on the server.
  set_default_directory("jsmith000");
  EXPECT_EQ(open("own"), 3);
  EXPECT_EQ(open("own again"), 0);
  // The mark is the top bit of the first character: 'j' is 0x6A, and with 0x80 added it is 0xEA.
  // The escape ends by itself at the 's', which is not a hex digit.
  set_default_directory("\xEAsmith000");  // 'j' with the mark
  EXPECT_EQ(open("marked"), 3);
  EXPECT_EQ(default_directory(), "jsmith000");
  EXPECT_EQ(open("after the mark"), 0);
  EXPECT_EQ(system_->count(link::SYS_ENUM_FONTS), 6);  // the five demo fonts and the refusal, once per process
}

TEST_F(ScheduleDialogs, OkChecksDestinationsThenFiles) {
  ProbeDialog probe;
  set_schedule_dialog(&probe);
  probe.probe = [&](ScheduleFaxDialog& d) {
    // Nothing is chosen yet, so this OK stops at the destinations without mentioning the files.
    // The second OK has a destination and gets as far as the missing files, which gives the two
    // messages in this order.
    child<QPushButton>(d, "okButton")->click();
    selectItem(child<QListWidget>(d, "phoneList"), QStringLiteral("Smith, Peter"));
    child<QPushButton>(d, "addButton")->click();
    child<QPushButton>(d, "okButton")->click();
    EXPECT_FALSE(d.plan().has_value());
  };
  ScheduleCall c = call();
  EXPECT_FALSE(schedule_fax(c).ok());
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrNoDestinations, kStrNoFiles}));
}

TEST_F(ScheduleDialogs, NewPersonAddedToTheDirectoryJoinsTheDestinationsAndTheCache) {
  ProbeDialog probe;
  set_schedule_dialog(&probe);
  size_t destinations = 0;
  probe.probe = [&](ScheduleFaxDialog& d) {
    ModalDriver driver({{QStringLiteral("personEntry"), {[](QWidget& p) {
                           child<QLineEdit>(p, "firstName")->setText(QStringLiteral("Zoe"));
                           child<QLineEdit>(p, "lastName")->setText(QStringLiteral("Quill"));
                           child<QLineEdit>(p, "faxNumber")->setText(QStringLiteral("555-0177"));
                           auto* add = child<QPushButton>(p, "thirdButton");
                           EXPECT_TRUE(add->isEnabled());  // the own directory is open for update
                           add->click();
                         }}}});
    child<QPushButton>(d, "newPersonButton")->click();
    EXPECT_EQ(driver.remaining(), 0u);
    // Copied out because the dialog is gone once the probe has returned.
    destinations = d.destinations().size();
  };
  ScheduleCall c = call();
  EXPECT_FALSE(schedule_fax(c).ok());
  EXPECT_EQ(destinations, 1u);
  // The three persons read from the directory and the new one. The cache counts persons, not the
  // lines of the phone list, which also has a company entry and a group.
  EXPECT_EQ(phone_directory_cache().count(), 4u);

  // The next call lists the new person from the cache, without reading the directory.
  probe.probe = [&](ScheduleFaxDialog& d) {
    EXPECT_TRUE(d.loadedFromCache());
    EXPECT_FALSE(child<QListWidget>(d, "phoneList")->findItems(QStringLiteral("Quill, Zoe"), Qt::MatchExactly).isEmpty());
  };
  faxbios_->clear();
  ScheduleCall again = call();
  EXPECT_FALSE(schedule_fax(again).ok());
  EXPECT_EQ(faxbios_->count(link::FB_READ_PERSON), 0);
  EXPECT_TRUE(messages_.calls().empty());
}

TEST_F(ScheduleDialogs, SubDialogsKeepTheirChecks) {
  // Person Entry: a first name without a fax number cannot be confirmed.
  PersonEntryDialog person(nullptr, directory::Person{}, true, nullptr, false);
  child<QLineEdit>(person, "firstName")->setText(QStringLiteral("Eve"));
  EXPECT_FALSE(child<QPushButton>(person, "thirdButton")->isEnabled());  // no writable directory
  child<QPushButton>(person, "okButton")->click();
  // The refused OK leaves the result at 0 and the entered name in place, so adding the number is
  // enough for the next OK to be accepted.
  EXPECT_EQ(person.result(), 0);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrPersonNeedsFaxNumber}));
  child<QLineEdit>(person, "faxNumber")->setText(QStringLiteral("555-0199"));
  child<QPushButton>(person, "okButton")->click();
  EXPECT_EQ(person.result(), int(QDialog::Accepted));
  EXPECT_EQ(person.person().fax_number, "555-0199");

  // File Parameters shows what an entry stores: scale from flag 8, delete from its disposition.
  const std::vector<FontChoice> fonts{{"Courier 12", "cour12.fnt"}, {"Helvetica 10", "helv10.fnt"}};
  DialogFile scaled = new_dialog_file("/tmp/a.pcx", std::nullopt, 256, false, kFileScale, true, "");
  FileParametersDialog a(nullptr, scaled, false, 0, fonts);
  EXPECT_TRUE(child<QCheckBox>(a, "scale")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(a, "scale")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>(a, "deleteWhenDone")->isChecked());
  EXPECT_FALSE(child<QComboBox>(a, "font")->isEnabled());
  DialogFile text = new_dialog_file("/tmp/b.txt", std::nullopt, 2, false, kFileDeleteWhenDone, false, "helv10.fnt");
  FileParametersDialog b(nullptr, text, false, 0, fonts);
  EXPECT_TRUE(child<QCheckBox>(b, "deleteWhenDone")->isChecked());
  // The font is matched by its file name, and helv10.fnt is the second choice, so index 1.
  EXPECT_EQ(child<QComboBox>(b, "font")->currentIndex(), 1);
  EXPECT_EQ(child<QComboBox>(b, "sendMode")->currentIndex(), 0);
  // Switching the send mode from 0 to 1 selects high resolution and must leave the chosen font
  // alone.
  child<QComboBox>(b, "sendMode")->setCurrentIndex(1);
  EXPECT_TRUE(b.highResolution());
  EXPECT_EQ(b.fontFile(), "helv10.fnt");
}

}  // namespace
}  // namespace brivon::scheduling
