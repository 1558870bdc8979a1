// The Select Phone Directory window's state and actions, against a scripted server.
#include "brivon/client/directory_chooser.h"

#include <gtest/gtest.h>

#include "brivon/base/text.h"
#include "brivon/directory/errors.h"
#include "brivon/records/link.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "scripts.h"

namespace brivon::client {
namespace {

using directory::DirEntry;
using directory::DirId;
using directory::DirSession;
using link::testing::ScriptedMessages;
using testing::Listed;
using testing::ScriptedLink;
using testing::script_deletes;
using testing::script_listing;
using testing::script_user_rewrite;

// Builds the session the chooser works on: directory folder, user name, rights and stored default.
// Private base names start with the user name (JSMITH002) and shared ones with an underscore
// (_002). A session without a stored default works on the user's number 000, as the last test here
// shows.
DirSession jsmith(u32 rights = 0, std::string default_base = "") {
  return DirSession{"C:\\FAX\\PDIR\\", "JSMITH", rights, std::move(default_base)};
}

std::vector<std::string> shown(const DirectoryChooser& c) {
  std::vector<std::string> out;
  for (const DirEntry& e : c.entries()) out.push_back(e.shown());
  return out;
}

// Two shared and two private directories; the default is the private number 2.
struct Listing : ::testing::Test {
  // The session is filled and the server's answers are queued before the chooser is made and
  // loaded, since load() consumes them. The chooser works on the fixture's own session, so a test
  // can read a changed default_base there. A failed ASSERT here returns from load() only, not from
  // the calling test.
  void load(u32 rights = 0, std::string default_base = "JSMITH002") {
    session = jsmith(rights, std::move(default_base));
    script_listing(w, {{"_001.PER", "Sales"}, {"_002.PER", "Accounts"}},
                   {{"JSMITH001.PER", "personal"}, {"JSMITH002.PER", "Customers"}});
    // Records each base name the chooser reports as the new default. Tests compare the vector to
    // see both what was reported and that nothing was reported when the default stayed as it was.
    chooser = std::make_unique<DirectoryChooser>(w.link, session, [this](const std::string& base) {
      defaults.push_back(base);
    });
    chooser->load();
    ASSERT_TRUE(w.fb.problems().empty());
  }
  // Gives the position in the current list, or the list's size (4 after load) when the text is
  // missing. Positions shift when an entry is added, renamed or removed, so look one up again
  // after such a change.
  size_t index_of(const std::string& text) const {
    const auto names = shown(*chooser);
    return size_t(std::find(names.begin(), names.end(), text) - names.begin());
  }

  ScriptedLink w;
  DirSession session;
  // Declared after the link and the session it was given, so it is destroyed before them.
  std::unique_ptr<DirectoryChooser> chooser;
  std::vector<std::string> defaults;
  ScriptedMessages messages;
};

TEST_F(Listing, PrivateFirstEachByDescriptionAndTheDefaultSelected) {
  load();
  // The script lists Sales before Accounts and personal before Customers, so this order can only
  // come from sorting within each kind.
  EXPECT_EQ(shown(*chooser), (std::vector<std::string>{"Customers", "personal", "Accounts", "Sales"}));
  // Entry 2 is Accounts, from _002: the shared flag 0x10000 plus the number 2. A private
  // directory's value is the bare number.
  EXPECT_EQ(chooser->entries()[2].id.value(), 0x10002u);
  EXPECT_EQ(chooser->selected(), 0u);
  EXPECT_EQ(chooser->default_text(), "Customers");
  EXPECT_TRUE(messages.calls().empty());
}

TEST_F(Listing, NoDefaultAmongTheEntriesShowsNoneAndNoSelection) {
  // Number 9 is not among the listed shared directories, so the default matches no entry. Without
  // a selection, all three buttons are off.
  load(0, "_009");
  EXPECT_EQ(chooser->default_text(), "None");
  EXPECT_FALSE(chooser->selected());
  const DirectoryButtons b = chooser->buttons();
  EXPECT_FALSE(b.set_default || b.setup || b.remove);
}

TEST(DirectoryButtonRules, SharedDirectoriesNeedTheRightToManageThem) {
  struct Row {
    const char* name;
    u32 rights;
    bool shared;
    DirectoryButtons expected;
    bool shared_box;  // a new directory may be made shared
  };
  // Each expected triple is set default, setup, remove. The second row holds two unrelated rights
  // to show that they do not open a shared directory to changes, while setting it as the default
  // stays allowed. The last column is checked through may_choose_shared, which depends on the
  // session's rights and not on an entry.
  const Row rows[] = {
      {"private, no rights", 0, false, {true, true, true}, false},
      {"shared, no rights", link::kRightSchedule | link::kRightDelete, true, {true, false, false}, false},
      {"shared, manage shared", link::kRightManageShared, true, {true, true, true}, true},
      {"shared, administrator", link::kRightAdministrator, true, {true, true, true}, true},
  };
  for (const Row& r : rows) {
    const DirEntry e{"x", DirId{1, r.shared}, "x", false};
    const DirectoryButtons b = directory_buttons(jsmith(r.rights), &e);
    EXPECT_EQ(b.set_default, r.expected.set_default) << r.name;
    EXPECT_EQ(b.setup, r.expected.setup) << r.name;
    EXPECT_EQ(b.remove, r.expected.remove) << r.name;
    EXPECT_EQ(may_choose_shared(jsmith(r.rights)), r.shared_box) << r.name;
  }
  // Even an administrator gets no buttons when there is no entry to act on.
  const DirectoryButtons none = directory_buttons(jsmith(link::kRightAdministrator), nullptr);
  EXPECT_FALSE(none.set_default || none.setup || none.remove);
}

TEST_F(Listing, AddInsertsTheNewEntryInOrderAndSelectsIt) {
  load(link::kRightManageShared);
  // Adding looks up the numbers in use on the server again and takes the lowest free one. With
  // _001 and _002 taken that is 0, hence the base _000 below. The lookup is answered on the sys
  // side, the create on the fb side.
  testing::script_find(w, {{"_001.PER", ""}, {"_002.PER", ""}});
  w.fb.answer(link::FB_CREATE_DIRECTORY);
  EXPECT_EQ(chooser->add(true, "Partners"), DirectoryOutcome::Done);
  EXPECT_EQ(shown(*chooser), (std::vector<std::string>{"Customers", "personal", "Accounts", "Partners", "Sales"}));
  EXPECT_EQ(chooser->selected().value_or(99), 3u);
  EXPECT_EQ(chooser->entries()[3].base, "_000");
  EXPECT_EQ(chooser->default_text(), "Customers");  // a new directory is not made the default
  EXPECT_TRUE(defaults.empty());
  // The create request is the last one sent. Its path field takes 80 bytes from offset 12, so the
  // description starts at 92.
  EXPECT_EQ(get_raw_text(w.fb.seen().back().record, 92, 86), "Partners");
}

TEST_F(Listing, ARefusedCreateShowsItsMessageAndListsNothing) {
  load();
  // An empty lookup leaves number 0 free, so the add gets as far as the create request that is
  // refused next.
  testing::script_find(w, {});
  w.fb.refuse(link::FB_CREATE_DIRECTORY, 5);
  EXPECT_EQ(chooser->add(false, "More"), DirectoryOutcome::Refused);
  EXPECT_EQ(chooser->entries().size(), 4u);
  // A failed add leaves the selection on the default's entry, where load() put it.
  EXPECT_EQ(chooser->selected(), 0u);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The phone directory could not be created.");
  EXPECT_EQ(messages.calls()[0].caption, "Error");
  EXPECT_EQ(messages.calls()[0].icon, link::Icon::Warning);
}

TEST_F(Listing, AddWithEveryNumberInUseIsDroppedWithoutAMessage) {
  load();
  std::vector<Listed> all;
  // Takes all three-digit numbers, JSMITH000 to JSMITH999, so that no free one is left. The
  // longest name is 13 characters, which fits the buffer with its terminator.
  for (int n = 0; n < 1000; ++n) {
    char name[20];
    std::snprintf(name, sizeof name, "JSMITH%03d.PER", n);
    all.push_back({name, ""});
  }
  testing::script_find(w, all);
  // Counts the fb requests before the add. An equal count afterwards shows that no create was
  // sent; the number lookup itself goes to the other side and does not disturb the count.
  const size_t sent = w.fb.seen().size();
  EXPECT_EQ(chooser->add(false, "More"), DirectoryOutcome::Dropped);
  EXPECT_EQ(w.fb.seen().size(), sent);
  EXPECT_TRUE(messages.calls().empty());
  EXPECT_EQ(chooser->entries().size(), 4u);
}

TEST_F(Listing, RenameMovesTheEntryToItsPlaceAndKeepsItSelected) {
  load();
  chooser->select(index_of("Customers"));
  // A rename takes three requests: open, write the description, close.
  w.fb.answer(link::FB_OPEN_DIRECTORY).answer(link::FB_WRITE_DIRECTORY_INFO).answer(link::FB_CLOSE_DIRECTORY);
  EXPECT_EQ(chooser->rename("zz Customers"), DirectoryOutcome::Done);
  // The new text sorts after personal but stays ahead of Accounts, because the private entries
  // keep their place before the shared ones.
  EXPECT_EQ(shown(*chooser), (std::vector<std::string>{"personal", "zz Customers", "Accounts", "Sales"}));
  EXPECT_EQ(chooser->selected(), 1u);
  EXPECT_EQ(chooser->selected_entry()->base, "JSMITH002");
  // The default is tied to the base name JSMITH002, so its text follows the rename.
  EXPECT_EQ(chooser->default_text(), "zz Customers");
  // Open, write and close are the last three requests, so the third from the end is the open.
  EXPECT_EQ(w.fb.seen()[w.fb.seen().size() - 3].record[172], 1);  // opened for update
}

TEST_F(Listing, ARefusedRenameWarnsAndKeepsTheOldDescription) {
  struct Row {
    const char* name;
    std::function<void(ScriptedLink&)> script;
  };
  // A refused open ends the rename at once. After a refused write the directory is already open,
  // so the close must still be sent, and its answer is queued as well.
  const Row rows[] = {
      {"open refused", [](ScriptedLink& l) { l.fb.refuse(link::FB_OPEN_DIRECTORY, 13); }},
      {"write refused",
       [](ScriptedLink& l) {
         l.fb.answer(link::FB_OPEN_DIRECTORY).refuse(link::FB_WRITE_DIRECTORY_INFO, 5).answer(link::FB_CLOSE_DIRECTORY);
       }},
  };
  load();
  // Both rows share one chooser, which works because a refused rename leaves the list as it was.
  // The messages are cleared per row so that one call means one warning for that row.
  for (const Row& r : rows) {
    messages.clear();
    chooser->select(index_of("personal"));
    r.script(w);
    EXPECT_EQ(chooser->rename("work"), DirectoryOutcome::Refused) << r.name;
    EXPECT_EQ(shown(*chooser), (std::vector<std::string>{"Customers", "personal", "Accounts", "Sales"})) << r.name;
    ASSERT_EQ(messages.calls().size(), 1u) << r.name;
    EXPECT_EQ(messages.calls()[0].text,
              "The phone directory could not be updated. This file may be in use by another workstation.");
    EXPECT_EQ(messages.calls()[0].caption, "Warning");
  }
  // Nothing left over means the close after the refused write was really sent.
  EXPECT_EQ(w.fb.unanswered(), 0u);
}

TEST_F(Listing, SetDefaultChangesTheSessionAtOnceAndRewritesTheRecord) {
  load();
  chooser->select(index_of("Sales"));
  // The name passed is the default the user record holds before the change.
  script_user_rewrite(w, "JSMITH002");
  EXPECT_EQ(chooser->set_default(), DirectoryOutcome::Done);
  EXPECT_EQ(session.default_base, "_001");
  EXPECT_EQ(defaults, (std::vector<std::string>{"_001"}));
  EXPECT_EQ(chooser->default_text(), "Sales");
  EXPECT_EQ(chooser->default_index(), index_of("Sales"));
  // The last sys request carries the rewritten user record, with the default's base name at offset
  // 116.
  EXPECT_EQ(get_raw_text(w.sys.seen().back().record, 116, 36), "_001");
}

TEST_F(Listing, SetDefaultHoldsForTheSessionWhenTheRecordCannotBeWritten) {
  load();
  chooser->select(index_of("personal"));
  // The change starts by reading the user record. With that refused there is nothing to write
  // back, yet the session and the callback already have the new default, and the user sees no
  // message.
  w.sys.refuse(link::SYS_GET_USER, 201);
  EXPECT_EQ(chooser->set_default(), DirectoryOutcome::Done);
  EXPECT_EQ(session.default_base, "JSMITH001");
  EXPECT_EQ(defaults, (std::vector<std::string>{"JSMITH001"}));
  EXPECT_TRUE(messages.calls().empty());
}

TEST_F(Listing, RemoveAsksWithTheDescriptionAndNoKeepsEverything) {
  load();
  chooser->select(index_of("personal"));
  // The answer is queued before remove(), which asks its question and acts on the reply within the
  // same call.
  messages.answer_next(link::Answer::No);
  const size_t sent = w.fb.seen().size();
  EXPECT_EQ(chooser->remove(), DirectoryOutcome::Dropped);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "Remove phone directory personal from system?");
  EXPECT_EQ(messages.calls()[0].caption, "Remove Directory");
  EXPECT_EQ(messages.calls()[0].buttons, link::Buttons::YesNoDefaultNo);
  EXPECT_EQ(chooser->entries().size(), 4u);
  EXPECT_EQ(w.fb.seen().size(), sent);
}

TEST_F(Listing, RemovingTheDefaultFallsBackToNumberZero) {
  load();
  chooser->select(index_of("Customers"));
  messages.answer_next(link::Answer::Yes);
  script_deletes(w);
  // Removing the default also clears it in the user record, so a rewrite is scripted after the
  // deletes.
  script_user_rewrite(w, "JSMITH002");
  EXPECT_EQ(chooser->remove(), DirectoryOutcome::Done);
  EXPECT_EQ(shown(*chooser), (std::vector<std::string>{"personal", "Accounts", "Sales"}));
  EXPECT_FALSE(chooser->selected());
  // The session falls back to JSMITH000, which is not in this listing, so the window has no entry
  // to name. The callback receives an empty base, not the fallback name.
  EXPECT_EQ(chooser->default_text(), "None");
  EXPECT_EQ(directory::DirDefaultBase(session), "JSMITH000");
  EXPECT_EQ(defaults, (std::vector<std::string>{""}));
  // A zero first byte at offset 116 means the default's name was written back empty.
  EXPECT_EQ(w.sys.seen().back().record[116], 0);
}

TEST_F(Listing, RemovingAnotherDirectoryKeepsTheDefault) {
  // Sales is shared, so removing it needs the right to manage shared directories.
  load(link::kRightManageShared);
  chooser->select(index_of("Sales"));
  messages.answer_next(link::Answer::Yes);
  script_deletes(w);
  const size_t sys_sent = w.sys.seen().size();
  EXPECT_EQ(chooser->remove(), DirectoryOutcome::Done);
  EXPECT_EQ(shown(*chooser), (std::vector<std::string>{"Customers", "personal", "Accounts"}));
  EXPECT_EQ(chooser->default_text(), "Customers");
  // An unchanged sys count shows that the user record was left alone, as the removed directory was
  // not the default.
  EXPECT_EQ(w.sys.seen().size(), sys_sent);
  EXPECT_TRUE(defaults.empty());
}

TEST_F(Listing, ADirectoryTheServerKeepsStaysListedAndDefault) {
  load();
  chooser->select(index_of("Customers"));
  messages.answer_next(link::Answer::Yes);
  // The refused delete stops the removal before the default is touched, so no user record rewrite
  // is scripted.
  w.fb.refuse(link::FB_DELETE_FILE, 13);
  EXPECT_EQ(chooser->remove(), DirectoryOutcome::Refused);
  EXPECT_EQ(chooser->entries().size(), 4u);
  EXPECT_EQ(chooser->selected(), index_of("Customers"));
  EXPECT_EQ(chooser->default_text(), "Customers");
  EXPECT_EQ(session.default_base, "JSMITH002");
  EXPECT_TRUE(defaults.empty());
  // The first message is the question, the second the error.
  ASSERT_EQ(messages.calls().size(), 2u);
  EXPECT_EQ(messages.calls()[1].text, "The phone directory could not be removed.");
  EXPECT_EQ(messages.calls()[1].caption, "Error");
}

TEST_F(Listing, ARemovalWhoseAccountCannotBeClearedStillRemovesTheEntry) {
  load();
  chooser->select(index_of("Customers"));
  messages.answer_next(link::Answer::Yes);
  script_deletes(w);
  // The files are already deleted when the user record turns out to be unreadable. The removal
  // therefore still counts as done, and the session's default is cleared all the same.
  w.sys.refuse(link::SYS_GET_USER, 201);
  EXPECT_EQ(chooser->remove(), DirectoryOutcome::Done);
  EXPECT_EQ(chooser->entries().size(), 3u);
  EXPECT_EQ(chooser->default_text(), "None");
  EXPECT_EQ(defaults, (std::vector<std::string>{""}));
  EXPECT_EQ(messages.calls().size(), 1u);  // the question only
}

TEST_F(Listing, ADescriptionThatCannotBeReadShowsTheBaseName) {
  // Sets up its own chooser, without a callback, because load() would script the usual four
  // directories and a stored default.
  session = jsmith();
  script_listing(w, {{"_003.PER", ""}}, {{"JSMITH000.PER", "Mine"}});
  DirectoryChooser c(w.link, session);
  c.load();
  EXPECT_EQ(shown(c), (std::vector<std::string>{"Mine", "_003"}));
  EXPECT_EQ(c.default_text(), "Mine");  // no default stored: number 000
  EXPECT_EQ(c.selected(), 0u);
}

}  // namespace
}  // namespace brivon::client
