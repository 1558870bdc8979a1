// The Select Phone Directory window against the emulated server on a private pipe root, through a
// logged-on session: what the window shows and changes is what the server keeps.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "brivon/base/text.h"
#include "brivon/client/directories.h"
#include "brivon/directory/directory.h"
#include "brivon/testing/modal.h"
#include "emulated_server.h"

namespace brivon::client {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;

using testing::Workstation;

class EndToEnd : public testing::EmulatedServer {
 protected:
  // The window over a workstation's session, shown without a modal loop of its own.
  struct Window {
    Window(Workstation& ws)
        : session(directory::make_dir_session(*ws.session)),
          dialog(ws.link, session, [&ws](const std::string& base) { ws.session->set_default_directory(base); }) {
      dialog.show();
      list = child<QListWidget>(dialog, "directories");
    }
    QStringList rows() const {
      QStringList out;
      for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
      return out;
    }
    void pick(const char* text) {
      const auto found = list->findItems(QString::fromLatin1(text), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << text;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    }
    void press(const char* name) { QTest::mouseClick(child<QPushButton>(dialog, name), Qt::LeftButton); }
    bool enabled(const char* name) { return child<QPushButton>(dialog, name)->isEnabled(); }
    QString defaultBox() { return child<QLabel>(dialog, "defaultDirectory")->text(); }
    // Add... with the Directory Setup dialog filled in.
    void add(const char* name, bool shared = false) {
      ModalScript steps({[&](QWidget& d) {
        if (shared) child<QCheckBox>(d, "shared")->setChecked(true);
        QTest::keyClicks(child<QLineEdit>(d, "name"), QString::fromLatin1(name));
        QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
      }});
      press("add");
      EXPECT_EQ(steps.remaining(), 0u);
    }
    void rename(const char* name) {
      ModalScript steps({[&](QWidget& d) {
        child<QLineEdit>(d, "name")->selectAll();
        QTest::keyClicks(child<QLineEdit>(d, "name"), QString::fromLatin1(name));
        QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
      }});
      press("setup");
      EXPECT_EQ(steps.remaining(), 0u);
    }

    directory::DirSession session;
    SelectDirectoryDialog dialog;
    QListWidget* list = nullptr;
  };
};

TEST_F(EndToEnd, TheChosenDefaultIsKeptByTheServerAndTheSession) {
  auto smith = logon("smith");
  EXPECT_EQ(smith->session->default_directory(), "");
  // The command as the main window runs it: the window is modal and its own loop runs the steps.
  QString before, after;
  ModalScript steps({
      [&](QWidget& w) {
        before = child<QLabel>(w, "defaultDirectory")->text();
        QTest::mouseClick(child<QPushButton>(w, "add"), Qt::LeftButton);
      },
      [&](QWidget& setup) {
        QTest::keyClicks(child<QLineEdit>(setup, "name"), "Customers");
        QTest::mouseClick(child<QPushButton>(setup, "ok"), Qt::LeftButton);
      },
      [&](QWidget& w) {
        auto* list = child<QListWidget>(w, "directories");
        ASSERT_EQ(list->count(), 1);
        // A user without a default works on number 000, which Add has just made.
        after = child<QLabel>(w, "defaultDirectory")->text();
        QTest::mouseClick(child<QPushButton>(w, "add"), Qt::LeftButton);
      },
      [&](QWidget& setup) {
        QTest::keyClicks(child<QLineEdit>(setup, "name"), "Archive");
        QTest::mouseClick(child<QPushButton>(setup, "ok"), Qt::LeftButton);
      },
      [&](QWidget& w) {
        auto* list = child<QListWidget>(w, "directories");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "Archive");
        list->item(0)->setSelected(true);
        QTest::mouseClick(child<QPushButton>(w, "setDefault"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "close"), Qt::LeftButton);
      },
  });
  runSelectPhoneDirectory(nullptr, *smith->session);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_EQ(before, "None");
  EXPECT_EQ(after, "Customers");
  EXPECT_TRUE(equals_ignore_case(smith->session->default_directory(), "smith001"));
  EXPECT_TRUE(messages_.calls().empty());

  // The other Phone commands open it from the session straight away.
  const auto dir_session = directory::make_dir_session(*smith->session);
  auto opened = directory::DirOpenDefault(smith->link, dir_session, directory::kOpenReadOnly);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(*opened->read_description(), "Archive");
  opened->close();

  // The next logon reads the same default from the user record.
  smith.reset();
  auto again = logon("smith");
  EXPECT_TRUE(equals_ignore_case(again->session->default_directory(), "smith001"));
  Window w(*again);
  EXPECT_EQ(w.defaultBox(), "Archive");
}

TEST_F(EndToEnd, SharedDirectoriesAreSeenByAllAndManagedByHoldersOfTheRight) {
  {
    auto boss = logon("boss");
    Window w(*boss);
    w.add("Team", true);
    w.add("Boss notes");
    EXPECT_EQ(w.rows(), (QStringList{"Boss notes", "Team"}));
    EXPECT_EQ(w.list->item(1)->data(Qt::UserRole).toUInt(), 0x10000u);
  }
  auto smith = logon("smith");
  Window w(*smith);
  w.add("Mine");
  EXPECT_EQ(w.rows(), (QStringList{"Mine", "Team"}));  // boss's private directory is not smith's
  w.pick("Team");
  EXPECT_TRUE(w.enabled("setDefault"));
  EXPECT_FALSE(w.enabled("setup"));
  EXPECT_FALSE(w.enabled("remove"));
  // Add offers no shared box to smith.
  bool kindLocked = false;
  ModalScript steps({[&](QWidget& d) {
    kindLocked = !child<QCheckBox>(d, "shared")->isEnabled();
    QTest::mouseClick(child<QPushButton>(d, "cancel"), Qt::LeftButton);
  }});
  w.press("add");
  EXPECT_TRUE(kindLocked);
  // Anyone may work on a shared directory as the default.
  w.press("setDefault");
  EXPECT_EQ(smith->session->default_directory(), "_000");
  EXPECT_EQ(w.defaultBox(), "Team");
  EXPECT_TRUE(messages_.calls().empty());
}

TEST_F(EndToEnd, ADirectoryInUseElsewhereKeepsItsName) {
  auto smith = logon("smith");
  Window w(*smith);
  w.add("Customers");
  // Another workstation of the same user holds it open for update.
  auto other = logon("smith");
  auto path = directory::DirPath(w.session, "smith000");
  ASSERT_TRUE(path);
  auto held = directory::Directory::open(other->link, *path, directory::kOpenUpdate);
  ASSERT_TRUE(held) << held.error().text();
  w.pick("Customers");
  w.rename("Clients");
  EXPECT_EQ(w.rows(), (QStringList{"Customers"}));
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].caption, "Warning");
  held->close();

  messages_.clear();
  w.rename("Clients");
  EXPECT_EQ(w.rows(), (QStringList{"Clients"}));
  EXPECT_TRUE(messages_.calls().empty());
  Window reread(*smith);
  EXPECT_EQ(reread.rows(), (QStringList{"Clients"}));
}

TEST_F(EndToEnd, RemovalsTheServerRefusesLeaveTheDirectoryAndItsDefault) {
  auto smith = logon("smith");
  Window w(*smith);
  w.add("Customers");
  w.add("Old");
  w.pick("Old");
  w.press("setDefault");
  ASSERT_TRUE(equals_ignore_case(smith->session->default_directory(), "smith001"));

  emulator::FaultPlan refuse;
  ASSERT_TRUE(refuse.add("FB_DELETE_FILE:status=5"));
  server_->set_faults(refuse);
  messages_.answer_next(link::Answer::Yes);
  w.press("remove");
  EXPECT_EQ(w.rows(), (QStringList{"Customers", "Old"}));
  EXPECT_EQ(w.defaultBox(), "Old");
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[1].text, "The phone directory could not be removed.");
  EXPECT_TRUE(equals_ignore_case(smith->session->default_directory(), "smith001"));

  server_->set_faults({});
  messages_.clear();
  w.pick("Old");
  messages_.answer_next(link::Answer::Yes);
  w.press("remove");
  EXPECT_EQ(w.rows(), (QStringList{"Customers"}));
  // Number 000 is what the session falls back to, and it exists.
  EXPECT_EQ(smith->session->default_directory(), "");
  EXPECT_EQ(w.defaultBox(), "Customers");
  EXPECT_EQ(messages_.calls().size(), 1u);

  smith.reset();
  auto again = logon("smith");
  EXPECT_EQ(again->session->default_directory(), "");
  Window reread(*again);
  EXPECT_EQ(reread.rows(), (QStringList{"Customers"}));
}

}  // namespace
}  // namespace brivon::client
