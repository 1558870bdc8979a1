// The Person Directory and Group Directory windows against the emulated server: what they list
// after each change is what the server keeps, and a refused write is shown, never taken as done.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "brivon/client/persons.h"
#include "brivon/directory/store.h"
#include "brivon/testing/modal.h"
#include "emulated_server.h"
#include "widget_steps.h"

namespace brivon::client {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;
using directory::Directory;

using testing::press;
using testing::shoot;

// Selecting the old text makes the first typed character replace it. An empty text sends no keys
// and so clears nothing; callers pass one only for fields that are already empty.
void type(QWidget& w, const char* field, const char* text) {
  auto* e = child<QLineEdit>(w, field);
  ASSERT_NE(e, nullptr) << field;
  e->selectAll();
  QTest::keyClicks(e, QString::fromUtf8(text));
}

// Turns the look of the rows into text, using the marks of the list tests without widgets: bold is
// a company header, blue a person inside a group, anything else a plain entry. Bold is tested
// first, so a header stays a header whatever its colour.
QStringList rows(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    const bool grouped = item->foreground().color() == QColor(Qt::blue);
    out << (item->font().bold() ? "# " : grouped ? "  " : "") + item->text();
  }
  return out;
}

// The text must match exactly one row, or the click could land on the wrong entry. The list gets
// the focus as it would under a user's click, ready for keys such as Delete.
void pick(QListWidget* list, const char* text) {
  const auto found = list->findItems(QString::fromUtf8(text), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text;
  list->setFocus();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
}

class PersonsAndGroups : public testing::EmulatedServer {
 protected:
  void SetUp() override {
    EmulatedServer::SetUp();
    smith_ = logon("smith");
    session_ = directory::make_dir_session(*smith_->session);
    // smith has no default, so the windows work on smith000, which this makes.
    ASSERT_TRUE(directory::create_directory(smith_->link, session_, false, "Customers"));
  }
  // The workstation is released before the base takes down the server it is connected to.
  void TearDown() override {
    smith_.reset();
    EmulatedServer::TearDown();
  }
  // The dialogs work on the caller's Directory by reference, so a test declares it before the
  // dialog and it is destroyed after it.
  Directory open() {
    auto dir = directory::DirOpenDefault(smith_->link, session_, directory::kOpenUpdate);
    EXPECT_TRUE(dir) << dir.error().text();
    return std::move(*dir);
  }
  // What the server keeps, through a read-only open of its own.
  std::vector<directory::Person> stored() {
    // A read-only open succeeds beside an update open: tests call this while their own Directory
    // is still in scope.
    auto dir = directory::DirOpenDefault(smith_->link, session_, directory::kOpenReadOnly);
    EXPECT_TRUE(dir);
    auto persons = dir->read_persons();
    EXPECT_TRUE(persons);
    return persons->entries;
  }
  // Add... in the person directory, with the entry filled in and OK pressed.
  void addPerson(PersonDirectoryDialog& w, const char* last, const char* first, const char* company) {
    // The script is set up before Add is pressed, because the entry window is worked while that
    // press is still being handled. Every person gets the same fax number, which the first test
    // looks for again at the end.
    ModalScript steps({[=](QWidget& e) {
      type(e, "lastName", last);
      type(e, "firstName", first);
      type(e, "company", company);
      type(e, "faxNumber", "555 0100");
      press(e, "ok");
    }});
    press(w, "add");
    EXPECT_EQ(steps.remaining(), 0u);
  }

  std::unique_ptr<testing::Workstation> smith_;
  directory::DirSession session_;
};

// Follows a few persons through the whole life of an entry, checking after each change that the
// lists moved as the record did, and finally comparing with what the server stored.
TEST_F(PersonsAndGroups, PersonsAreAddedEditedRegroupedAndRemoved) {
  Directory dir = open();
  PersonDirectoryDialog w(dir);
  w.show();
  auto* left = child<QListWidget>(w, "left");
  auto* right = child<QListWidget>(w, "right");
  EXPECT_EQ(child<QLabel>(w, "leftLetter")->text(), "A");

  addPerson(w, "Smith", "John", "Sun Corp");
  // The new person's pair is shown: Smith and Sun Corp both under S, the left list of S/T.
  EXPECT_EQ(w.pair(), 9);
  EXPECT_EQ(child<QLabel>(w, "leftLetter")->text(), "S");
  EXPECT_EQ(rows(left), (QStringList{"Smith, John", "Sun Corp"}));
  addPerson(w, "Adams", "Mary", "sun corp");
  addPerson(w, "", "", "42 Ltd");  // company only, under Z
  addPerson(w, "Taylor", "Tom", "");
  w.showLetter('S' - 'A');
  // Two persons now share the company without regard to case, so it becomes a header with both
  // below it in first-name-first form. The header takes John's spelling, "Sun Corp", as his is the
  // group's first entry, not Mary's "sun corp".
  EXPECT_EQ(rows(left), (QStringList{"Smith, John", "# Sun Corp", "  John Smith", "  Mary Adams"}));
  EXPECT_EQ(rows(right), (QStringList{"Taylor, Tom"}));
  w.showLetter('Z' - 'A');
  EXPECT_EQ(rows(right), (QStringList{"42 Ltd"}));
  w.showLetter('A' - 'A');
  EXPECT_EQ(rows(left), (QStringList{"Adams, Mary"}));

  // Only the notes change: the lists stay; the record keeps what the window does not show.
  w.showLetter('S' - 'A');
  pick(left, "Smith, John");
  ModalScript notes({[](QWidget& e) {
    EXPECT_EQ(child<QLineEdit>(e, "company")->text(), "Sun Corp");
    // Undo is available here because the window was opened on an existing record; for a new person
    // it is disabled.
    EXPECT_TRUE(child<QPushButton>(e, "undo")->isEnabled());
    type(e, "notes", "call after five");
    child<QCheckBox>(e, "bft")->setChecked(true);
    press(e, "ok");
  }});
  press(w, "edit");
  EXPECT_EQ(notes.remaining(), 0u);
  EXPECT_EQ(rows(left), (QStringList{"Smith, John", "# Sun Corp", "  John Smith", "  Mary Adams"}));
  shoot(w, "person_directory.png");

  // A new last name moves the name entry (to B) and renames it inside the group.
  pick(left, "Smith, John");
  ModalScript rename({[](QWidget& e) {
    type(e, "lastName", "Brown");
    press(e, "ok");
  }});
  // The pick() above has already pressed row 0, which the view needs before it accepts a
  // double-click there. The double-click opens the same entry window as Edit.
  QTest::mouseDClick(left->viewport(), Qt::LeftButton, {}, left->visualItemRect(left->item(0)).center());
  EXPECT_EQ(rename.remaining(), 0u);
  // The window follows the renamed person: B is letter 1, and 1 / 2 = 0, so pair 0 is shown with B
  // on the right.
  EXPECT_EQ(w.pair(), 0);
  EXPECT_EQ(rows(right), (QStringList{"Brown, John"}));
  w.showLetter('S' - 'A');
  EXPECT_EQ(rows(left), (QStringList{"# Sun Corp", "  John Brown", "  Mary Adams"}));

  // Removing one of the two leaves a single company entry without a header.
  pick(left, "Mary Adams");
  messages_.answer_next(link::Answer::Yes);
  QTest::keyClick(left, Qt::Key_Delete);
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, kTextDeletePerson);
  EXPECT_EQ(messages_.calls()[0].buttons, link::Buttons::YesNoDefaultNo);
  EXPECT_EQ(rows(left), (QStringList{"Sun Corp"}));
  // The row deleted was row 2 and a single row is left, so the selection falls back to the last
  // one, row 0.
  EXPECT_EQ(left->currentRow(), 0);
  w.showLetter('A' - 'A');
  EXPECT_TRUE(rows(left).isEmpty());
  EXPECT_TRUE(w.savedAny());
  w.accept();

  // Four persons were added and Mary was removed, which leaves three. John is found by his
  // company, which no other remaining record has.
  const auto kept = stored();
  ASSERT_EQ(kept.size(), 3u);
  const auto john = *std::find_if(kept.begin(), kept.end(), [](const auto& p) { return p.company == "Sun Corp"; });
  EXPECT_EQ(john.last_name, "Brown");
  EXPECT_EQ(john.notes, "call after five");
  // Typed when John was added and not touched by the two edits since, so it shows that an edit
  // writes back the fields it did not change.
  EXPECT_EQ(john.fax_number, "555 0100");
  EXPECT_EQ(john.flags, u32(directory::kPersonBft));
  EXPECT_TRUE(messages_.calls().size() == 1u);
}

TEST_F(PersonsAndGroups, RefusedOrIncompletePersonsStayInTheEntryWindow) {
  Directory dir = open();
  PersonDirectoryDialog w(dir);
  w.show();
  // Makes the emulated server answer person writes with an error status until the plan is
  // replaced.
  emulator::FaultPlan refuse;
  ASSERT_TRUE(refuse.add("FB_WRITE_PERSON:status=5"));
  server_->set_faults(refuse);
  // Recorded inside the script and checked after it, since the entry window is gone by the time
  // press() returns.
  bool stayedIncomplete = false, stayedRefused = false;
  ModalScript steps({[&](QWidget& e) {
    type(e, "lastName", "Smith");
    EXPECT_FALSE(child<QPushButton>(e, "undo")->isEnabled());
    // The entry is turned down before anything is sent: the first message is the one about an
    // incomplete person, not the one for a failed write.
    press(e, "ok");  // no first name, no company
    stayedIncomplete = e.isVisible();
    type(e, "firstName", "John");
    press(e, "ok");  // the server refuses
    stayedRefused = e.isVisible();
    shoot(e, "person_entry.png");
    press(e, "cancel");
  }});
  press(w, "add");
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_TRUE(stayedIncomplete);
  EXPECT_TRUE(stayedRefused);
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[0].text, kTextPersonIncomplete);
  EXPECT_EQ(messages_.calls()[0].caption, "Warning");
  EXPECT_EQ(messages_.calls()[1].text, kTextWriteFailed);
  EXPECT_EQ(messages_.calls()[1].caption, "Error");
  EXPECT_FALSE(w.savedAny());
  // Goes through every letter because a wrongly listed person could stand under the name or the
  // company.
  for (int letter = 0; letter < kLetters; ++letter) EXPECT_TRUE(w.lists().rows(letter).empty());
  server_->set_faults({});
  EXPECT_TRUE(stored().empty());
}

TEST_F(PersonsAndGroups, ARefusedDeleteKeepsThePersonListed) {
  {
    // The block ends the first update open before open() is called again. The second dialog then
    // has to read the person from the server, not from what the first one remembered.
    Directory dir = open();
    PersonDirectoryDialog w(dir);
    addPerson(w, "Smith", "John", "");
  }
  Directory dir = open();
  PersonDirectoryDialog w(dir);
  w.show();
  auto* left = child<QListWidget>(w, "left");
  w.showLetter('S' - 'A');
  ASSERT_EQ(rows(left), (QStringList{"Smith, John"}));
  emulator::FaultPlan refuse;
  ASSERT_TRUE(refuse.add("FB_DELETE_PERSON:status=5"));
  server_->set_faults(refuse);
  messages_.answer_next(link::Answer::Yes);
  // No row is clicked first; the test relies on showLetter() leaving the only row selected.
  press(w, "remove");
  // The first message is the question, answered Yes, and the second is the refusal.
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[1].text, kTextPersonNotDeleted);
  EXPECT_EQ(rows(left), (QStringList{"Smith, John"}));
  server_->set_faults({});
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(PersonsAndGroups, OnlySavesSetTheChangedMarkAndADirectoryInUseDoesNotOpen) {
  // DirMarkChanged() answers whether the mark still had to be set.
  ModalScript look({[](QWidget& w) { press(w, "close"); }});
  EXPECT_TRUE(runPersonDirectory(nullptr, *smith_->session));
  EXPECT_EQ(look.remaining(), 0u);
  // True means that looking without saving left the mark unset. The call itself sets the mark, so
  // it has to be cleared below before the second half can tell anything.
  EXPECT_EQ(directory::DirMarkChanged(smith_->link).value(), true);

  // Choosing the default again clears the mark.
  auto listed = directory::list_directories(smith_->link, session_);
  ASSERT_TRUE(listed);
  ASSERT_TRUE(directory::set_default_directory(smith_->link, session_, listed->entries.at(0)));
  ModalScript save({[&](QWidget& w) {
    // The script passes plain widgets; the cast holds because runPersonDirectory() opens this
    // dialog. addPerson() then starts a script of its own for the entry window, nested in this
    // one.
    addPerson(static_cast<PersonDirectoryDialog&>(w), "Smith", "Ann", "");
    press(w, "close");
  }});
  EXPECT_TRUE(runPersonDirectory(nullptr, *smith_->session));
  EXPECT_EQ(save.remaining(), 0u);
  // False means that the mark was already there, set by the save.
  EXPECT_EQ(directory::DirMarkChanged(smith_->link).value(), false);
  EXPECT_TRUE(messages_.calls().empty());

  // Another workstation holds the directory open for update.
  auto other = logon("smith");
  // The handle must stay in scope until both windows have been tried, because the refusal lasts
  // only as long as this open.
  auto held = directory::DirOpenDefault(other->link, session_, directory::kOpenUpdate);
  ASSERT_TRUE(held);
  EXPECT_FALSE(runPersonDirectory(nullptr, *smith_->session));
  EXPECT_FALSE(runGroupDirectory(nullptr, *smith_->session));
  ASSERT_EQ(messages_.calls().size(), 2u);
  for (const auto& call : messages_.calls()) {
    EXPECT_EQ(call.text, directory::kTextInUse);
    EXPECT_EQ(call.caption, "Error");
  }
}

// Selects the rows of a multi-selection list by their texts.
void select(QListWidget* list, const QStringList& texts) {
  // Starts from nothing selected, so rows the window chose itself or an earlier step left selected
  // do not join in.
  list->clearSelection();
  for (const QString& t : texts) {
    const auto found = list->findItems(t, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << t.toStdString();
    found.front()->setSelected(true);
  }
}

// Plain texts without the marks that rows() adds, for lists that have no headers.
QStringList texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

class Groups : public PersonsAndGroups {
 protected:
  // Writes the persons straight to the directory, without a window. The update open ends with this
  // function, which leaves the directory free for the open() in the test body.
  void SetUp() override {
    PersonsAndGroups::SetUp();
    Directory dir = open();
    // The first element is spelled out as a std::pair so that the type of the list can be deduced;
    // the bare braces after it could not supply it.
    for (const auto& [last, first] : {std::pair{"Smith", "John"}, {"Adams", "Mary"}, {"Brown", "Bob"}}) {
      directory::Person p;
      p.last_name = last;
      p.first_name = first;
      auto id = dir.write_person(p);
      ASSERT_TRUE(id);
      // The server hands out the ids, so tests look them up by first name and assume no values.
      ids_[first] = *id;
    }
  }
  // The server's groups, each with its member ids.
  std::map<std::string, std::vector<u16>> storedGroups() {
    auto dir = directory::DirOpenDefault(smith_->link, session_, directory::kOpenReadOnly);
    EXPECT_TRUE(dir);
    std::map<std::string, std::vector<u16>> out;
    auto listed = dir->read_groups();
    EXPECT_TRUE(listed);
    for (const auto& g : listed->entries) {
      auto members = dir->read_members(g.id, g.member_count);
      if (!members) {
        // A group whose members cannot be read is recorded as a failure and left out, so that the
        // remaining groups are still reported.
        ADD_FAILURE() << members.error().text() << " " << members.error().code;
        continue;
      }
      out[g.name] = *members;
      // Sorted so that comparisons do not depend on the order in which the server returns the
      // members.
      std::sort(out[g.name].begin(), out[g.name].end());
    }
    return out;
  }
  std::map<std::string, u16> ids_;
};

TEST_F(Groups, AreMadeFilledRenamedAndRemoved) {
  Directory dir = open();
  GroupDirectoryDialog w(dir);
  w.show();
  auto* groups = child<QListWidget>(w, "groups");
  EXPECT_EQ(groups->count(), 0);
  EXPECT_FALSE(child<QPushButton>(w, "edit")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(w, "remove")->isEnabled());

  // Starts as true so that a script that never ran fails the check below instead of passing it.
  bool okWithoutName = true;
  ModalScript make({[&](QWidget& m) {
    okWithoutName = child<QPushButton>(m, "ok")->isEnabled();
    EXPECT_TRUE(texts(child<QListWidget>(m, "members")).isEmpty());
    EXPECT_EQ(texts(child<QListWidget>(m, "nonMembers")), (QStringList{"Adams, Mary", "Brown, Bob", "Smith, John"}));
    type(m, "groupName", "Sales");
    select(child<QListWidget>(m, "nonMembers"), {"Smith, John", "Adams, Mary"});
    press(m, "add");
    EXPECT_EQ(texts(child<QListWidget>(m, "members")), (QStringList{"Adams, Mary", "Smith, John"}));
    shoot(m, "group_members.png");
    press(m, "ok");
  }});
  press(w, "add");
  EXPECT_EQ(make.remaining(), 0u);
  EXPECT_FALSE(okWithoutName);
  EXPECT_EQ(texts(groups), (QStringList{"Sales"}));
  EXPECT_TRUE(child<QPushButton>(w, "edit")->isEnabled());
  // The expected ids are put in ascending order to match storedGroups(), as nothing here fixes
  // whether John or Mary has the lower one.
  EXPECT_EQ(storedGroups(), (std::map<std::string, std::vector<u16>>{
                                {"Sales", {std::min(ids_["John"], ids_["Mary"]), std::max(ids_["John"], ids_["Mary"])}}}));

  // Edit: a double-click moves Mary out, Bob goes in, and the group is renamed.
  ModalScript edit({[&](QWidget& m) {
    auto* members = child<QListWidget>(m, "members");
    EXPECT_EQ(texts(members), (QStringList{"Adams, Mary", "Smith, John"}));
    // Mary is at row 0 in the sorted list. The point is worked out once and used for both events,
    // because the double-click counts only on the row just pressed.
    const QPoint mary = members->visualItemRect(members->item(0)).center();
    QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, mary);
    QTest::mouseDClick(members->viewport(), Qt::LeftButton, {}, mary);
    EXPECT_EQ(texts(members), (QStringList{"Smith, John"}));
    select(child<QListWidget>(m, "nonMembers"), {"Brown, Bob"});
    press(m, "add");
    type(m, "groupName", "Buyers");
    press(m, "ok");
  }});
  groups->item(0)->setSelected(true);
  press(w, "edit");
  EXPECT_EQ(edit.remaining(), 0u);
  ModalScript second({[&](QWidget& m) {
    type(m, "groupName", "archive");
    press(m, "ok");
  }});
  QTest::keyClick(groups, Qt::Key_Insert);
  EXPECT_EQ(second.remaining(), 0u);
  // The order ignores case: compared by character codes, "Buyers" would come first, since 'B' is
  // 66 and 'a' is 97.
  EXPECT_EQ(texts(groups), (QStringList{"archive", "Buyers"}));
  EXPECT_EQ(storedGroups(), (std::map<std::string, std::vector<u16>>{
                                {"Buyers", {std::min(ids_["John"], ids_["Bob"]), std::max(ids_["John"], ids_["Bob"])}},
                                {"archive", {}}}));

  // Remove asks with the name; the selection goes to the row now at the removed index, or the last.
  select(groups, {"Buyers"});
  messages_.answer_next(link::Answer::Yes);
  press(w, "remove");
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "Remove group Buyers from system?");
  EXPECT_EQ(messages_.calls()[0].caption, kTextRemoveGroupCaption);
  EXPECT_EQ(texts(groups), (QStringList{"archive"}));
  // Buyers was row 1 and nothing is at that index any more, so the last row, 0, is selected. The
  // Delete key below depends on this selection.
  EXPECT_EQ(groups->currentRow(), 0);

  emulator::FaultPlan refuse;
  ASSERT_TRUE(refuse.add("FB_DELETE_GROUP:status=5"));
  server_->set_faults(refuse);
  messages_.answer_next(link::Answer::Yes);
  QTest::keyClick(groups, Qt::Key_Delete);
  // One question from the first removal, then the question and the refusal from this one.
  ASSERT_EQ(messages_.calls().size(), 3u);
  EXPECT_EQ(messages_.calls()[2].text, kTextGroupNotDeleted);
  EXPECT_EQ(texts(groups), (QStringList{"archive"}));
  server_->set_faults({});
  EXPECT_EQ(storedGroups().size(), 1u);
}

// Covers both places where saving a new group can fail: making the group itself, and adding a
// member to a group already made.
TEST_F(Groups, RefusedWritesAreShownAndNotListedAsDone) {
  Directory dir = open();
  GroupDirectoryDialog w(dir);
  w.show();
  auto* groups = child<QListWidget>(w, "groups");

  // A creation the server refuses keeps the window open; nothing is listed.
  emulator::FaultPlan refuse;
  ASSERT_TRUE(refuse.add("FB_WRITE_GROUP:status=5"));
  server_->set_faults(refuse);
  bool stayed = false;
  ModalScript create({[&](QWidget& m) {
    type(m, "groupName", "Sales");
    press(m, "ok");
    // Taken before Cancel is pressed, which closes the window in either case.
    stayed = m.isVisible();
    press(m, "cancel");
  }});
  press(w, "add");
  EXPECT_EQ(create.remaining(), 0u);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, kTextWriteFailed);
  EXPECT_EQ(groups->count(), 0);

  // The group is made but its member is refused: it is listed, and the refusal is shown.
  emulator::FaultPlan members;
  // A fresh plan replaces the earlier one, so the group write goes through again and only the
  // adding of the member is refused.
  ASSERT_TRUE(members.add("FB_ADD_MEMBER:status=5"));
  server_->set_faults(members);
  ModalScript fill({[&](QWidget& m) {
    type(m, "groupName", "Sales");
    select(child<QListWidget>(m, "nonMembers"), {"Brown, Bob"});
    press(m, "add");
    // No Cancel follows: unlike a refused group, a refused member does not keep the window open,
    // because the group already exists.
    press(m, "ok");
  }});
  press(w, "add");
  EXPECT_EQ(fill.remaining(), 0u);
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[1].text, kTextWriteFailed);
  EXPECT_EQ(texts(groups), (QStringList{"Sales"}));
  server_->set_faults({});
  // The faults are lifted before reading back. The server has the group without Bob, which agrees
  // with the list showing Sales and with the message.
  EXPECT_EQ(storedGroups(), (std::map<std::string, std::vector<u16>>{{"Sales", {}}}));
}

}  // namespace
}  // namespace brivon::client
