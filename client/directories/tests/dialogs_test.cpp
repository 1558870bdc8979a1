// The Select Phone Directory window and the Directory Setup dialog, driven through their widgets
// against a scripted server; message boxes go to the scripted recorder (or, for the removal
// question, to a real box).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/base/text.h"
#include "brivon/client/directories.h"
#include "brivon/records/link.h"
#include "brivon/logon/qt_message_service.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/testing/modal.h"
#include "scripts.h"
#include "widget_steps.h"

namespace brivon::client {
namespace {

using directory::DirSession;
using link::testing::ScriptedMessages;
using brivon::testing::child;
using brivon::testing::ModalScript;
using testing::ScriptedLink;
using testing::chars;
using testing::script_deletes;
using testing::script_find;
using testing::script_listing;
using testing::script_user_rewrite;

using testing::press;
using testing::shoot;

// Opens the dialog over a scripted link and drives it as a user would, by clicks and keys on
// widgets found by object name. Tests then compare three things: what the widgets show, which
// requests reached the scripted server, and what the callback put into defaults. Answers for the
// server and for message boxes have to be queued before the click or key that needs them, because
// the dialog handles the whole action before that call returns.
class Window : public ::testing::Test {
 protected:
  // Private "Customers" (the default) and "personal", shared "Accounts" and "Sales".
  void open(u32 rights = 0, std::string default_base = "JSMITH002", bool scripted = true) {
    session = DirSession{"C:\\FAX\\PDIR\\", "JSMITH", rights, std::move(default_base)};
    if (scripted)
      script_listing(w, {{"_001.PER", "Sales"}, {"_002.PER", "Accounts"}},
                     {{"JSMITH001.PER", "personal"}, {"JSMITH002.PER", "Customers"}});
    dialog = std::make_unique<SelectDirectoryDialog>(w.link, session, [this](const std::string& base) {
      defaults.push_back(base);
    });
    dialog->show();
    // Clicks are aimed at item positions, so the window has to be on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    list = child<QListWidget>(*dialog, "directories");
    ASSERT_NE(list, nullptr);
  }
  QStringList rows() const {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  // Gives null when no row has exactly this text, so callers check before using the result.
  QListWidgetItem* item(const char* text) const {
    const auto found = list->findItems(QString::fromLatin1(text), Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  }
  // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and not
  // to the list widget itself.
  void click(const char* text) {
    QListWidgetItem* it = item(text);
    ASSERT_NE(it, nullptr) << text;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(it).center());
  }
  // Gives null both for no selection and for more than one selected row, so a match also proves
  // that the selection is single.
  QListWidgetItem* selected() const {
    const auto picked = list->selectedItems();
    return picked.size() == 1 ? picked.front() : nullptr;
  }
  QString defaultBox() const { return child<QLabel>(*dialog, "defaultDirectory")->text(); }
  bool enabled(const char* name) const { return child<QPushButton>(*dialog, name)->isEnabled(); }
  void key(int k) { QTest::keyClick(list, Qt::Key(k)); }

  ScriptedLink w;
  DirSession session;
  ScriptedMessages messages;
  // Declared after the link and the session, so it is destroyed before them. The list pointer
  // below belongs to the dialog and is not deleted separately.
  std::unique_ptr<SelectDirectoryDialog> dialog;
  QListWidget* list = nullptr;
  std::vector<std::string> defaults;
};

TEST_F(Window, ListsPrivateThenSharedWithTheDefaultSelected) {
  open();
  EXPECT_EQ(dialog->windowTitle(), "Select Phone Directory");
  EXPECT_EQ(rows(), (QStringList{"Customers", "personal", "Accounts", "Sales"}));
  EXPECT_EQ(selected(), list->item(0));
  EXPECT_EQ(defaultBox(), "Customers");
  // Each row carries its directory's id: the bare number for a private one, so 2 for JSMITH002,
  // and 0x10000 plus the number for a shared one, so 0x10001 for _001.
  EXPECT_EQ(list->item(0)->data(Qt::UserRole).toUInt(), 2u);
  EXPECT_EQ(list->item(3)->data(Qt::UserRole).toUInt(), 0x10001u);
  // One icon for each kind.
  const auto key = [](QListWidgetItem* i) { return i->icon().pixmap(16, 16).toImage(); };
  EXPECT_EQ(key(list->item(0)), key(list->item(1)));
  EXPECT_EQ(key(list->item(2)), key(list->item(3)));
  EXPECT_NE(key(list->item(0)), key(list->item(2)));
  EXPECT_TRUE(enabled("setDefault") && enabled("setup") && enabled("remove") && enabled("add"));
  shoot(*dialog, "select_phone_directory.png");
}

TEST_F(Window, ButtonsFollowTheSelectedEntryAndTheRights) {
  open();
  // Sales is shared and the user has no rights: it may become the default but not be changed or
  // removed.
  click("Sales");
  EXPECT_TRUE(enabled("setDefault"));
  EXPECT_FALSE(enabled("setup"));
  EXPECT_FALSE(enabled("remove"));
  key(Qt::Key_Delete);  // the key follows the button
  // A removal starts with a question, so no recorded message means the key did nothing.
  EXPECT_TRUE(messages.calls().empty());
  EXPECT_EQ(list->count(), 4);
  click("personal");
  EXPECT_TRUE(enabled("setup") && enabled("remove"));
}

TEST_F(Window, OpeningWithoutADefaultEntryShowsNoneAndGreysTheButtons) {
  // With administrator rights, the grey buttons can only come from the missing selection. Number
  // 77 is not in the listing.
  open(link::kRightAdministrator, "_077");
  EXPECT_EQ(defaultBox(), "None");
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_FALSE(enabled("setDefault") || enabled("setup") || enabled("remove"));
  EXPECT_TRUE(enabled("add"));
}

TEST_F(Window, AListingThatBreaksOffSaysSoAndListsNothing) {
  // The shared pass is read; the private pass breaks off after its first name.
  script_find(w, {{"_001.PER", "Sales"}});
  // The private search yields one name at offset 16 and then fails with a read error, which
  // differs from running out of names.
  w.sys.answer(link::SYS_FIND_FILE, {{16, chars("JSMITH001.PER")}}).refuse(link::SYS_FIND_FILE, link::kSysReadFailure);
  // One open, read and close, for the description of the shared Sales. None is queued for
  // JSMITH001, whose search never completes.
  w.fb.answer(link::FB_OPEN_DIRECTORY)
      .answer(link::FB_READ_DIRECTORY_INFO, {{14, chars("Sales")}})
      .answer(link::FB_CLOSE_DIRECTORY);
  open(0, "JSMITH002", false);
  // Sales had been read in full, but a partial listing is not shown: the list stays empty.
  EXPECT_EQ(list->count(), 0);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, kTextCannotList);
  auto* status = child<QLabel>(*dialog, "status");
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->text(), kTextCannotList);
  EXPECT_FALSE(enabled("add") || enabled("setDefault") || enabled("setup") || enabled("remove"));
  EXPECT_TRUE(enabled("close"));
  shoot(*dialog, "select_phone_directory_broken.png");
}

TEST_F(Window, AddKeepsTheSetupDialogOpenUntilItHasAName) {
  open();
  // With private numbers 1 and 2 in use, the new directory gets number 0.
  script_find(w, {{"JSMITH001.PER", ""}, {"JSMITH002.PER", ""}});
  w.fb.answer(link::FB_CREATE_DIRECTORY);
  bool stayed = false, kindLocked = false;
  // The step has to be set up before the button is pressed, because the setup dialog is modal and
  // press() returns only once it has closed. What the step learns is kept in the outer variables
  // and checked afterwards.
  ModalScript steps({[&](QWidget& d) {
    EXPECT_EQ(d.windowTitle(), "Directory Setup");
    auto* name = child<QLineEdit>(d, "name");
    auto* shared = child<QCheckBox>(d, "shared");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(shared->isChecked());
    kindLocked = !shared->isEnabled();  // no right to make a shared one
    // The first OK comes with an empty name and must leave the dialog open; the second, after
    // typing, closes it.
    press(d, "ok");
    stayed = d.isVisible();
    QTest::keyClicks(name, "Suppliers");
    shoot(d, "directory_setup.png");
    press(d, "ok");
  }});
  press(*dialog, "add");
  // Shows that the setup dialog really appeared; otherwise the checks inside the step would be
  // skipped unnoticed.
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(kindLocked);
  EXPECT_EQ(rows(), (QStringList{"Customers", "personal", "Suppliers", "Accounts", "Sales"}));
  EXPECT_EQ(selected(), list->item(2));
  EXPECT_EQ(list->item(2)->data(Qt::UserRole).toUInt(), 0u);  // JSMITH000, the lowest free number
  // The request names the full path without the .PER extension that the search results carry.
  EXPECT_EQ(get_raw_text(w.fb.seen().back().record, 12, 80), "C:\\FAX\\PDIR\\JSMITH000");
  EXPECT_EQ(defaultBox(), "Customers");
  EXPECT_TRUE(messages.calls().empty());
}

TEST_F(Window, ManagersCreateSharedDirectoriesFromTheInsertKey) {
  open(link::kRightManageShared);
  // Shared numbers 0 to 2 are taken, so the new one is _003 and its id 0x10003.
  script_find(w, {{"_000.PER", ""}, {"_001.PER", ""}, {"_002.PER", ""}});
  w.fb.answer(link::FB_CREATE_DIRECTORY);
  ModalScript steps({[&](QWidget& d) {
    auto* shared = child<QCheckBox>(d, "shared");
    EXPECT_TRUE(shared->isEnabled());
    // Clicks near the left edge, at half height, to hit the check box's indicator. The default
    // target is the widget's centre, which can lie beyond the box and its label.
    QTest::mouseClick(shared, Qt::LeftButton, {}, QPoint(4, shared->height() / 2));
    QTest::keyClicks(child<QLineEdit>(d, "name"), "Branch offices");
    // Return on the dialog stands for its OK button.
    QTest::keyClick(&d, Qt::Key_Return);
  }});
  key(Qt::Key_Insert);
  EXPECT_EQ(steps.remaining(), 0u);
  QListWidgetItem* added = item("Branch offices");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->data(Qt::UserRole).toUInt(), 0x10003u);
  EXPECT_EQ(added->icon().pixmap(16, 16).toImage(), item("Sales")->icon().pixmap(16, 16).toImage());
  EXPECT_EQ(get_raw_text(w.fb.seen().back().record, 12, 80), "C:\\FAX\\PDIR\\_003");
}

TEST_F(Window, ACancelledOrRefusedAddListsNothing) {
  open();
  ModalScript cancel({[&](QWidget& d) {
    QTest::keyClicks(child<QLineEdit>(d, "name"), "x");
    press(d, "cancel");
  }});
  press(*dialog, "add");
  // The listing's answers are used up and the cancelled add queued none, so the next script starts
  // from empty queues.
  EXPECT_EQ(w.sys.unanswered() + w.fb.unanswered(), 0u);

  // With nothing in use the add goes on to the create request, and the refusal of that request is
  // what is tested.
  script_find(w, {});
  w.fb.refuse(link::FB_CREATE_DIRECTORY, 5);
  ModalScript refused({[&](QWidget& d) {
    QTest::keyClicks(child<QLineEdit>(d, "name"), "Other");
    press(d, "ok");
  }});
  press(*dialog, "add");
  EXPECT_EQ(refused.remaining(), 0u);
  EXPECT_EQ(rows(), (QStringList{"Customers", "personal", "Accounts", "Sales"}));
  EXPECT_EQ(messages.text_ids(), (std::vector<int>{0}));
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The phone directory could not be created.");
}

TEST_F(Window, SetupRenamesTheEntryButNeverItsKind) {
  // An administrator may create shared directories, so the locked box below comes from editing an
  // existing entry, not from missing rights.
  open(link::kRightAdministrator);
  click("Sales");
  w.fb.answer(link::FB_OPEN_DIRECTORY).answer(link::FB_WRITE_DIRECTORY_INFO).answer(link::FB_CLOSE_DIRECTORY);
  ModalScript steps({[&](QWidget& d) {
    auto* name = child<QLineEdit>(d, "name");
    auto* shared = child<QCheckBox>(d, "shared");
    EXPECT_EQ(name->text(), "Sales");
    EXPECT_TRUE(shared->isChecked());
    EXPECT_FALSE(shared->isEnabled());
    EXPECT_EQ(name->maxLength(), 40);
    name->selectAll();
    // Types 45 characters to show that the field stops at 40.
    QTest::keyClicks(name, QString(45, QChar('w')));
    EXPECT_EQ(name->text().size(), 40);
    name->selectAll();
    QTest::keyClicks(name, "Field sales");
    press(d, "ok");
  }});
  press(*dialog, "setup");
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_EQ(rows(), (QStringList{"Customers", "personal", "Accounts", "Field sales"}));
  ASSERT_NE(selected(), nullptr);
  EXPECT_EQ(selected()->text(), "Field sales");
  EXPECT_EQ(selected()->data(Qt::UserRole).toUInt(), 0x10001u);
  // The last two requests are the write and the close, so the second from the end holds the new
  // description, at offset 14.
  EXPECT_EQ(get_raw_text(w.fb.seen()[w.fb.seen().size() - 2].record, 14, 86), "Field sales");
}

TEST_F(Window, ARenameInUseElsewhereWarnsAndKeepsTheName) {
  open();
  click("personal");
  // Only the open is scripted, because a refused open leaves nothing to write or close.
  w.fb.refuse(link::FB_OPEN_DIRECTORY, 13);
  ModalScript steps({[&](QWidget& d) {
    child<QLineEdit>(d, "name")->selectAll();
    QTest::keyClicks(child<QLineEdit>(d, "name"), "work");
    press(d, "ok");
  }});
  press(*dialog, "setup");
  EXPECT_EQ(rows(), (QStringList{"Customers", "personal", "Accounts", "Sales"}));
  ASSERT_NE(selected(), nullptr);
  EXPECT_EQ(selected()->text(), "personal");
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text,
            "The phone directory could not be updated. This file may be in use by another workstation.");
  EXPECT_EQ(messages.calls()[0].caption, "Warning");
}

TEST_F(Window, DoubleClickSetsTheDefault) {
  open();
  script_user_rewrite(w, "JSMITH002");
  // The pointer is used again after the click, so selecting a row must not rebuild the list's
  // items.
  QListWidgetItem* accounts = item("Accounts");
  click("Accounts");
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(accounts).center());
  EXPECT_EQ(defaultBox(), "Accounts");
  EXPECT_EQ(session.default_base, "_002");
  EXPECT_EQ(defaults, (std::vector<std::string>{"_002"}));
  EXPECT_EQ(get_raw_text(w.sys.seen().back().record, 116, 36), "_002");

  // The first change stored _002, so the second rewrite starts from a record holding that name.
  script_user_rewrite(w, "_002");
  click("personal");
  press(*dialog, "setDefault");
  EXPECT_EQ(defaultBox(), "personal");
  EXPECT_EQ(defaults, (std::vector<std::string>{"_002", "JSMITH001"}));
}

TEST_F(Window, RemovingTheDefaultShowsNone) {
  open();
  // The reply is queued ahead of the key press, as the question is asked and answered while the
  // key is handled.
  messages.answer_next(link::Answer::Yes);
  script_deletes(w);
  // Customers is the default, so its removal also rewrites the user record to clear it.
  script_user_rewrite(w, "JSMITH002");
  key(Qt::Key_Delete);  // the default's entry is selected when the window opens
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "Remove phone directory Customers from system?");
  EXPECT_EQ(rows(), (QStringList{"personal", "Accounts", "Sales"}));
  // JSMITH000, the number the session falls back to, is not listed, so the box shows None and no
  // row is selected.
  EXPECT_EQ(defaultBox(), "None");
  EXPECT_EQ(list->selectedItems().size(), 0);
  EXPECT_FALSE(enabled("setDefault") || enabled("setup") || enabled("remove"));
  EXPECT_EQ(defaults, (std::vector<std::string>{""}));
}

TEST_F(Window, ADirectoryTheServerKeepsIsNotShownAsRemoved) {
  open();
  click("personal");
  messages.answer_next(link::Answer::Yes);
  // The user confirms, but the server refuses the delete. The row must stay, still selected, and
  // the error follows the question as the second message.
  w.fb.refuse(link::FB_DELETE_FILE, 13);
  press(*dialog, "remove");
  EXPECT_EQ(rows(), (QStringList{"Customers", "personal", "Accounts", "Sales"}));
  ASSERT_NE(selected(), nullptr);
  EXPECT_EQ(selected()->text(), "personal");
  ASSERT_EQ(messages.calls().size(), 2u);
  EXPECT_EQ(messages.calls()[1].text, "The phone directory could not be removed.");
}

TEST_F(Window, TheRemovalQuestionOnScreenDefaultsToNo) {
  open();
  // For the rest of this test the question goes to a real message box over the dialog instead of
  // the fixture's recorder.
  logon::QtMessageService boxes(dialog.get());
  QString text, caption;
  bool noIsDefault = false;
  // Inside this step w is the message box and hides the fixture's scripted link of the same name.
  ModalScript steps({[&](QWidget& w) {
    auto* box = qobject_cast<QMessageBox*>(&w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    caption = box->windowTitle();
    noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
    shoot(w, "remove_directory.png");
    // Return presses the default button, so the four rows left afterwards confirm that it means
    // No.
    QTest::keyClick(&w, Qt::Key_Return);
  }});
  click("personal");
  press(*dialog, "remove");
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_EQ(text, "Remove phone directory personal from system?");
  EXPECT_EQ(caption, "Remove Directory");
  EXPECT_TRUE(noIsDefault);
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(w.fb.unanswered(), 0u);
  // Four directories, each opened, read and closed for its description, make 12 requests.
  EXPECT_EQ(w.fb.seen().size(), 12u);  // the listing's requests only: nothing deleted
}

}  // namespace
}  // namespace brivon::client
