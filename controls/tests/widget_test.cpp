// The three widgets driven offscreen with real mouse and key events.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/controls/fx_button.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/controls/gadget.h"

namespace brivon::controls {
namespace {


class Widgets : public testing::Test {};

TEST_F(Widgets, SpinFieldClicksKeysAndBuddy) {
  QWidget owner;
  FxUpDown* spin = CreateUpDownControl(kUpDownDecimal, 10, 10, 80, 20, &owner, 77, 60, 1, 5);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  EXPECT_EQ(spin->controlId(), 77);
  EXPECT_EQ(spin->buddy()->text(), "5");
  EXPECT_EQ(spin->geometry(), QRect(10, 9, 80, 22));

  QSignalSpy notes(spin, &FxUpDown::notification);
  const int arrowX = spin->width() - 3;
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(arrowX, 2));
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(arrowX, spin->height() - 2));
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(arrowX, spin->height() - 2));
  ASSERT_EQ(notes.count(), 3);
  EXPECT_EQ(notes[0], (QList<QVariant>{kUdnLineUp, 6}));
  EXPECT_EQ(notes[2], (QList<QVariant>{kUdnLineDown, 4}));
  EXPECT_EQ(spin->buddy()->text(), "4");

  // Focus given to the control lands in the buddy, whose arrow keys step.
  spin->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), spin->buddy());
  QTest::keyClick(spin->buddy(), Qt::Key_Up);
  QTest::keyClick(spin->buddy(), Qt::Key_Up);
  EXPECT_EQ(spin->value(), 6);
  EXPECT_EQ(spin->buddy()->text(), "6");

  // Typed digits: a number inside the range is the value at once, one outside is kept at the bound
  // when the field is left.
  spin->buddy()->selectAll();
  QTest::keyClicks(spin->buddy(), "42");
  EXPECT_EQ(spin->value(), 42);
  EXPECT_EQ(spin->buddy()->text(), "42");
  spin->buddy()->selectAll();
  QTest::keyClicks(spin->buddy(), "75x");
  EXPECT_EQ(spin->buddy()->text(), "75");  // letters never reach the field
  EXPECT_EQ(spin->value(), 7);             // "7" was inside; "75" waits for the field to be left
  QTest::keyClick(spin->buddy(), Qt::Key_Return);
  EXPECT_EQ(spin->value(), 60);
  EXPECT_EQ(spin->buddy()->text(), "60");
  QTest::keyClick(spin->buddy(), Qt::Key_Down);
  EXPECT_EQ(spin->buddy()->text(), "59");

  // Disabling or hiding the control does the same to its text field.
  spin->setEnabled(false);
  EXPECT_FALSE(spin->buddy()->isEnabled());
  spin->hide();
  EXPECT_FALSE(spin->buddy()->isVisible());
}

TEST_F(Widgets, SpinFieldWithoutDecimalLeavesTheBuddyToTheOwner) {
  FxUpDown spin(nullptr, 1, 0);
  EXPECT_TRUE(spin.buddy()->isReadOnly());  // the owner writes its composite text itself
  spin.buddy()->setText("12:30");
  EXPECT_EQ(spin.send(kUdmSetValue, 0, 3), 5);
  EXPECT_EQ(spin.buddy()->text(), "12:30");
  EXPECT_EQ(spin.send(kUdmGetBuddy, 0, 0), 0);
}

TEST_F(Widgets, PageTabsCreateOnFirstShowAndNotifyInOrder) {
  QWidget dialog;
  auto* prop = new FxProp(&dialog, 300);
  prop->setGeometry(0, 0, 400, 300);
  int made = 0;
  auto factory = [&made](const QString& label) {
    return [&made, label](QWidget* parent) {
      ++made;
      auto* page = new QWidget(parent);
      auto* field = new QLabel(label, page);
      field->setObjectName(label);
      return page;
    };
  };
  EXPECT_EQ(prop->addPage("General", factory("general")), 0);
  EXPECT_EQ(prop->addPage("Routing", factory("routing")), 1);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(prop->addPage("More", nullptr), i);
  EXPECT_EQ(prop->addPage("Ninth", nullptr), -1);
  EXPECT_EQ(made, 0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  QSignalSpy codes(prop, &FxProp::command);
  prop->selectPage(0);
  ASSERT_EQ(codes.count(), 1);
  EXPECT_EQ(codes[0], (QList<QVariant>{300, kPropPageEnter}));
  QWidget* general = prop->page(0);
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->geometry().top(), prop->tabRowHeight());
  EXPECT_NE(dialog.findChild<QLabel*>("general"), nullptr);
  EXPECT_EQ(prop->page(1), nullptr);

  // A click on the second tab; then one below the tab row goes to the page, not the tabs.
  QTest::mouseClick(prop, Qt::LeftButton, {}, prop->tabRect(1).center());
  ASSERT_EQ(codes.count(), 3);
  EXPECT_EQ(codes[1], (QList<QVariant>{300, kPropPageLeave}));
  EXPECT_EQ(codes[2], (QList<QVariant>{300, kPropPageEnter}));
  EXPECT_FALSE(general->isVisible());
  ASSERT_NE(prop->page(1), nullptr);
  EXPECT_TRUE(prop->page(1)->isVisible());
  QTest::mouseClick(prop, Qt::LeftButton, {}, prop->tabRect(1).center());  // already selected
  EXPECT_EQ(codes.count(), 3);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(prop->currentPage(), 1);
}

TEST_F(Widgets, PictureButtonFiresOnlyOnReleaseOver) {
  QWidget owner;
  auto* button = new FxButton(&owner, 154);
  button->move(5, 5);
  owner.resize(100, 40);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QSignalSpy commands(button, &FxButton::command);

  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands[0][0].toInt(), 154);

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 12));  // released outside
  EXPECT_EQ(commands.count(), 1);

  button->enable(false);
  EXPECT_FALSE(button->model().enabled());
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(commands.count(), 1);
}

TEST_F(Widgets, ClassesByName) {
  EXPECT_EQ(CtlFxRegister(), 0);
  for (std::string_view name : kControlClasses) {
    EXPECT_TRUE(is_registered_class(name)) << name;
    std::unique_ptr<QWidget> w(create_control(name, nullptr, 9));
    EXPECT_NE(w, nullptr) << name;
  }
  EXPECT_NE(qobject_cast<FxUpDown*>(std::unique_ptr<QWidget>(create_control("fxupdown", nullptr)).get()), nullptr);
  EXPECT_EQ(create_control("button", nullptr), nullptr);
  EXPECT_EQ(CtlFxUnregister(), 0);
}

}  // namespace
}  // namespace brivon::controls
