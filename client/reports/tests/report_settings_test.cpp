// "Report Settings" driven offscreen: what each page reads back, the title rule, and a picture of
// the sheet for a look.
#include "brivon/report_windows/report_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "brivon/messages/testing/scripted_messages.h"

namespace brivon::report_windows {
namespace {

// Sets no font, which matters to the comparison of the whole definition below.
reports::ReportDefinition stored() {
  reports::ReportDefinition d;
  d.title = "Daily Activity";
  d.fields = {reports::kFieldUser, reports::kFieldActual};
  d.sort = reports::kFieldRecipient | link::kReportDescending;
  d.export_format = 2;
  d.export_file = "daily.txt";
  return d;
}

TEST(ReportSettings, PagesReadBackWhatTheyShow) {
  ReportSettingsDialog dialog(stored());
  auto* fields = dialog.findChild<QListWidget*>("fields");
  // Two checked rows plus the thirteen remaining fields.
  ASSERT_EQ(fields->count(), 15);
  // Checked fields first in their stored order, then the others in field order.
  EXPECT_EQ(fields->item(0)->text(), "User Name");
  EXPECT_EQ(fields->item(1)->text(), "Actual Date and Time");
  EXPECT_EQ(fields->item(2)->text(), "Scheduled Date and Time");
  // The stored sort also carries the descending bit; were it not removed before the lookup, the
  // box would fall back to its first entry.
  EXPECT_EQ(dialog.findChild<QComboBox*>("sortBy")->currentText(), "Recipient");
  EXPECT_EQ(dialog.findChild<QComboBox*>("exportFormat")->currentText(), "Comma Delimited w/Quotes");

  reports::ReportDefinition unchanged = dialog.definition();
  // The font box reads back the family it shows even when none was stored, so the font is left out
  // of the comparison.
  unchanged.font = stored().font;
  EXPECT_EQ(unchanged, stored());

  // Toggle "Scheduled Date and Time" on: it joins the columns after the checked ones.
  fields->setCurrentRow(2);
  QTest::mouseClick(dialog.findChild<QPushButton*>("toggleField"), Qt::LeftButton);
  // Toggling does not move rows: with User Name off, rows 1 and 2 remain checked, which gives
  // Actual, then Scheduled.
  fields->setCurrentRow(0);
  QTest::mouseClick(dialog.findChild<QPushButton*>("toggleField"), Qt::LeftButton);
  EXPECT_EQ(dialog.definition().fields, (std::vector<u32>{reports::kFieldActual, reports::kFieldScheduled}));
}

TEST(ReportSettings, NoTitleKeepsTheSheetOpen) {
  // Has to be in place before the click, because accept() raises its warning during it.
  link::testing::ScriptedMessages messages;
  ReportSettingsDialog dialog(reports::ReportDefinition{});
  // Without this the later isVisible() check could not tell an open sheet from one that was never
  // shown.
  dialog.show();
  QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "A report cannot be created without a valid title.");
  EXPECT_EQ(messages.calls()[0].caption, "Warning");
  EXPECT_TRUE(dialog.isVisible());
  dialog.findChild<QLineEdit*>("title")->setText("Monthly");
  QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
  // With a title the otherwise default definition passes, and QDialog::accept sets the result.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Saves one picture per tab, numbered from 0 in tab order.
TEST(ReportSettings, Picture) {
  ReportSettingsDialog dialog(stored());
  dialog.resize(460, 360);
  for (int page = 0; page < dialog.pages()->count(); ++page) {
    dialog.pages()->setCurrentIndex(page);
    dialog.show();
    // Lets pending layout and paint events run before the sheet is grabbed.
    QApplication::processEvents();
    const QString name = QString("%1/report_settings_%2.png").arg(BRIVON_SHOT_DIR).arg(page);
    EXPECT_TRUE(dialog.grab().save(name));
  }
}

}  // namespace
}  // namespace brivon::report_windows
