// srvpick16's dialog through its entry point, driven from the dialog hook.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "brivon/platform/pipe_server.h"
#include "brivon/serverpick/dialog_hook.h"
#include "brivon/serverpick/srvpick16.h"

namespace {

using brivon::serverpick::set_dialog_hook;

// Returns null when the dialog has no such widget; the browse test relies on that to tell the two
// dialogs apart.
template <typename W>
W* child(QDialog& d, const char* name) {
  return d.findChild<W*>(QString::fromLatin1(name));
}

class Pick16 : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/srvpick16-ui.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/pipes");
    // Both variables must be set before the entry point is called, so that the dialog uses the
    // test's own pipes and settings.
    setenv("BRIVON_PIPE_ROOT", (dir_ + "/pipes").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    // The hooks may capture a test's locals by reference, so none may outlive its test.
    set_dialog_hook({});
    unsetenv("BRIVON_PIPE_ROOT");
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(Pick16, OkStoresTheNameCutToTheBuffer) {
  bool prefilled = false, box_enabled = true;
  set_dialog_hook([&](QDialog& d) {
    QLineEdit* edit = child<QLineEdit>(d, "computer");
    prefilled = edit->text() == QStringLiteral("\\\\FAXSRV");
    box_enabled = child<QCheckBox>(d, "saveDefault")->isEnabled();
    edit->setText(QStringLiteral("otherserver"));
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
  });
  // Eight bytes hold two backslashes, five letters and the terminator, so "otherserver" is cut to
  // "other". Unlike the 32-bit entry points, the length comes back without the terminator: 7.
  char name[8] = {};
  uint32_t length = sizeof name;
  EXPECT_EQ(SERVERENUMDIALOGA(nullptr, name, &length, nullptr, 0, "faxsrv"), 0u);
  EXPECT_TRUE(prefilled);
  EXPECT_FALSE(box_enabled);
  EXPECT_EQ(std::string(name), "\\\\other");
  EXPECT_EQ(length, 7u);
}

TEST_F(Pick16, TheTickedBoxIsTheResultAndCancelGives1223) {
  // The name is not edited, so the result is the initial name, already in capitals and prefixed.
  set_dialog_hook([](QDialog& d) {
    child<QCheckBox>(d, "saveDefault")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
  });
  char name[32] = {};
  uint32_t length = sizeof name;
  EXPECT_EQ(SERVERENUMDIALOGA(nullptr, name, &length, nullptr, 1, "faxsrv"), 1u);
  EXPECT_EQ(std::string(name), "\\\\FAXSRV");

  set_dialog_hook([](QDialog& d) { QTest::mouseClick(child<QPushButton>(d, "cancel"), Qt::LeftButton); });
  EXPECT_EQ(SERVERENUMDIALOGA(nullptr, name, &length, nullptr, 1, "faxsrv"), 1223u);
}

TEST_F(Pick16, BrowsePutsTheChosenComputerInCapitals) {
  auto listener = brivon::platform::PipeListener::listen("\\\\faxsrv\\pipe\\brivon", dir_ + "/pipes");
  ASSERT_TRUE(listener);
  // One hook serves both dialogs. The outer one has a "browse" button; the inner one has none, so
  // it falls through to typing the name.
  set_dialog_hook([](QDialog& d) {
    if (QPushButton* browse = child<QPushButton>(d, "browse")) {
      // The click returns only after the inner dialog has closed, so the OK below already sees the
      // chosen name.
      QTest::mouseClick(browse, Qt::LeftButton);  // the browse dialog runs inside, hooked below
      QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
      return;
    }
    child<QLineEdit>(d, "computer")->setText(QStringLiteral("\\\\faxsrv"));
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
  });
  char name[32] = {};
  uint32_t length = sizeof name;
  EXPECT_EQ(SERVERENUMDIALOGA(nullptr, name, &length, nullptr, 0, "other"), 0u);
  // Typed in lower case in the inner dialog, the name replaces "other" and comes out in capitals.
  EXPECT_EQ(std::string(name), "\\\\FAXSRV");
}

}  // namespace
