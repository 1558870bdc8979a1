/*
 * Checks the Qt message service through the link::Message functions, so the path from string id to
 * visible box and back to an Answer is covered. Each box is opened by a blocking call, while a
 * driver queued beforehand reads its properties and closes it.
 */
#include "brivon/logon/qt_message_service.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/link/string_table.h"
#include "brivon/testing/modal.h"

namespace brivon::logon {
namespace {

using link::Answer;
using link::Buttons;
using link::Icon;
using brivon::testing::whenModal;

// Holds copies, because the box is destroyed before show() returns. The format starts as AutoText,
// so a PlainText result can only have been read from a box.
struct Seen {
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat format = Qt::AutoText;
};

// Runs one box, records what it showed, and presses press (or Escape when press is NoButton).
Seen runBox(const std::function<Answer()>& show, QMessageBox::StandardButton press, Answer& answer) {
  Seen seen;
  // Must be queued before show() blocks. It handles a single window, so show may open just one
  // box.
  whenModal([&](QWidget& w) {
    auto* box = qobject_cast<QMessageBox*>(&w);
    ASSERT_NE(box, nullptr);
    seen = {box->text(), box->windowTitle(), box->icon(), box->standardButtons(), box->textFormat()};
    if (press == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      QTest::mouseClick(box->button(press), Qt::LeftButton);
    }
  });
  answer = show();
  return seen;
}

TEST(QtMessageService, StringTableTextsButtonsAndIcons) {
  QtMessageService service;
  // Construction alone installs the service; the link::Message calls below depend on that.
  ASSERT_EQ(link::message_service(), &service);
  Answer answer{};

  Seen s = runBox([] { return link::Message(link::kStrServerNotFound, link::kStrWarning, Buttons::Ok, Icon::Error); },
                  QMessageBox::Ok, answer);
  EXPECT_EQ(s.text, "The fax server selected (or one of its components) could not be located.");
  EXPECT_EQ(s.title, "Warning");
  EXPECT_EQ(s.icon, QMessageBox::Critical);
  EXPECT_EQ(s.buttons, QMessageBox::Ok);
  EXPECT_EQ(answer, Answer::Ok);

  s = runBox([] { return link::Message(link::kStrNoPreferredServer, link::kStrWarning, Buttons::YesNo, Icon::Question); },
             QMessageBox::No, answer);
  EXPECT_TRUE(s.text.contains('\n'));
  EXPECT_EQ(s.icon, QMessageBox::Question);
  EXPECT_EQ(s.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(answer, Answer::No);

  s = runBox([] { return link::Message(link::kStrBadLogon, link::kStrError, Buttons::RetryCancel, Icon::Warning); },
             QMessageBox::NoButton, answer);
  EXPECT_EQ(s.title, "Error");
  EXPECT_EQ(s.icon, QMessageBox::Warning);
  // Escape on a Retry/Cancel box counts as Cancel, so closing it does not start another try.
  EXPECT_EQ(answer, Answer::Cancel);
}

TEST(QtMessageService, ArgumentsAreShownAsPlainText) {
  QtMessageService service;
  Answer answer{};
  const Seen s = runBox([] { return link::MessageLiteral("<b>/tmp/x</b>", "Can't create file", Buttons::Ok, Icon::None); },
                        QMessageBox::Ok, answer);
  // The tags must come back literally: as rich text, the box would show a bold path without them.
  EXPECT_EQ(s.text, "<b>/tmp/x</b>");
  EXPECT_EQ(s.format, Qt::PlainText);
  EXPECT_EQ(s.icon, QMessageBox::NoIcon);
}

TEST(QtMessageService, RestoresThePreviousService) {
  link::MessageService* before = link::message_service();
  {
    QtMessageService outer;
    {
      QtMessageService inner;
      EXPECT_EQ(link::message_service(), &inner);
    }
    // Inner remembered outer, and outer remembered before, so each closing scope steps back by one
    // service.
    EXPECT_EQ(link::message_service(), &outer);
  }
  EXPECT_EQ(link::message_service(), before);
}

}  // namespace
}  // namespace brivon::logon
