/*
 * Runs the logon dialog and the server chooser for real and operates their widgets from inside the
 * modal loop. The driver has to be registered before the call that opens the dialog, since that
 * call returns only after the driver has closed it. Flags set inside the drivers show that their
 * checks really ran.
 */
#include "brivon/logon/logon_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/logon/server_chooser.h"
#include "brivon/serverpick/dialog_hook.h"
#include "brivon/testing/modal.h"

namespace brivon::logon {
namespace {

using brivon::testing::child;
using brivon::testing::whenModal;

TEST(LogonDialog, FieldsPrefillAndFocus) {
  bool checked = false;
  whenModal([&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), "Brivon Logon");
    auto* name = child<QLineEdit>(w, "name");
    auto* password = child<QLineEdit>(w, "password");
    ASSERT_TRUE(name && password);
    EXPECT_EQ(name->text(), "smith");
    EXPECT_EQ(name->maxLength(), 15);
    EXPECT_EQ(password->maxLength(), 15);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.focusWidget(), password);
    EXPECT_EQ(child<QPushButton>(w, "ok")->text(), "&Ok");
    EXPECT_EQ(child<QPushButton>(w, "cancel")->text(), "&Cancel");
    QTest::keyClicks(password, "pw-1234567890123456");  // the field stops at 15
    // Set before the click, because the click ends the dialog.
    checked = true;
    QTest::mouseClick(child<QPushButton>(w, "ok"), Qt::LeftButton);
  });
  const auto entry = runLogonDialog(nullptr, "smith");
  ASSERT_TRUE(checked);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "smith");
  // 19 characters were typed: "pw-" and 16 digits. The limit of 15 leaves "pw-" and the first 12
  // digits.
  EXPECT_EQ(entry->password, "pw-123456789012");
}

TEST(LogonDialog, CancelGivesNothing) {
  whenModal([](QWidget& w) {
    // Something is typed first, so the test shows that Cancel discards a filled form and not just
    // an empty one.
    QTest::keyClicks(child<QLineEdit>(w, "password"), "secret");
    QTest::mouseClick(child<QPushButton>(w, "cancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(runLogonDialog(nullptr, "smith"));
}

TEST(ServerChooser, RunsTheSelectionDialogAsTheClientDoes) {
  link::ServerChooser choose = makeServerChooser(nullptr);
  bool shown = false;
  serverpick::set_dialog_hook([&](QDialog& d) {
    shown = true;
    auto* box = child<QCheckBox>(d, "saveDefault");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isHidden());
    EXPECT_FALSE(child<QPushButton>(d, "help")->isEnabled());
    box->setChecked(true);
    auto* edit = child<QLineEdit>(d, "computer");
    edit->clear();
    QTest::keyClicks(edit, "server1");
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
  });
  const link::ServerChoice chosen = choose("current");
  EXPECT_TRUE(shown);
  EXPECT_EQ(chosen.result, link::kChooserChosenSaved);
  // The name is typed without backslashes and comes back with two in front.
  EXPECT_EQ(chosen.name, "\\\\server1");

  serverpick::set_dialog_hook([](QDialog& d) { d.reject(); });
  // An empty current name reaches the dialog as a null pointer, not as an empty string.
  EXPECT_EQ(choose({}).result, link::kChooserCancelled);
  // The hook is not tied to this test's scope; left in place, it would reject later selection
  // dialogs too.
  serverpick::set_dialog_hook({});
}

}  // namespace
}  // namespace brivon::logon
