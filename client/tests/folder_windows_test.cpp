// The folder windows over the core's rows, offscreen: the model follows every change the core
// makes, the selection goes both ways, and the envelope glyph answers a click and swallows the
// double click that may follow; the user widens the columns from the header; the stops' rules.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/client/folders.h"
#include "brivon/client/texts.h"
#include "brivon/records/link.h"
#include "column_stops.h"
#include "folder_window.h"
#include "sample_folders.h"

namespace brivon::client::ui {
namespace {

using events::testing::FakeDestination;
using events::testing::SampleFolders;
using events::testing::FakeJob;

class FolderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.users = {{7, "smith"}};
    server_.jobs = {
        {1, 7, 0, {FakeDestination{"Ann", "Lee", 1}}},
        {2, 7, 0, {FakeDestination{"Bob", "Ray", 0}, FakeDestination{"Cy", "Day", 0}, FakeDestination{"Di", "Fox", 1}}},
        {3, 7, 0, {FakeDestination{"Ed", "Gus", 0}}},
    };
    window_.resize(600, 200);
    window_.show();
    refresh();
  }
  void refresh() { folders_.refresh(Folder::Send, {7, link::kRightAdministrator}, {}, ui_); }
  FolderList* list() { return window_.list(); }
  QPoint rowPoint(int row, int x) {
    const QRect r = list()->visualRect(window_.rows()->index(row));
    return {r.left() + x, r.center().y()};
  }
  int currentRow() { return list()->currentIndex().isValid() ? list()->currentIndex().row() : -1; }

  SampleFolders server_;
  Folders folders_{server_.link(), RowTexts::from(client_strings())};
  RefreshUi ui_;
  FolderWindow window_{Folder::Send, folders_.send(), folders_.texts(), QFont(), 18};
};

TEST_F(FolderWindowTest, ModelShowsTheCoreRowsAndFollowsExpandAndCollapse) {
  ASSERT_EQ(window_.rows()->rowCount(), 3);
  EXPECT_EQ(window_.rows()->index(1).data().toString().toStdString(), folders_.text(Folder::Send, 1));
  EXPECT_TRUE(window_.rows()->index(1).data().toString().startsWith(QStringLiteral("~56\t")));
  QSignalSpy inserted(window_.rows(), &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(window_.rows(), &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(folders_.expand(1, {}));
  EXPECT_EQ(window_.rows()->rowCount(), 5);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 2);
  EXPECT_EQ(inserted[0][2].toInt(), 3);
  EXPECT_GE(changed.count(), 1);  // the envelope's own bitmap
  EXPECT_TRUE(window_.rows()->index(1).data().toString().startsWith(QStringLiteral("~58\t")));
  EXPECT_TRUE(window_.rows()->index(3).data().toString().startsWith(QStringLiteral("~68\t")));
  ASSERT_TRUE(folders_.collapse(1));
  EXPECT_EQ(window_.rows()->rowCount(), 3);
}

TEST_F(FolderWindowTest, SelectionGoesBothWays) {
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(2, 60));
  EXPECT_EQ(folders_.send().selected(), 2u);
  // The core keeps the event across a refresh that moves it; the list shows where it went.
  server_.jobs.insert(server_.jobs.begin(), FakeJob{9, 7, 0, {FakeDestination{"New", "Job", 0}}});
  refresh();
  EXPECT_EQ(folders_.send().selected(), 3u);
  EXPECT_EQ(currentRow(), 3);
  EXPECT_EQ(list()->selectionModel()->selectedIndexes().size(), 1);
  // Rows inserted above the selection move it down, in the core and in the list.
  ASSERT_TRUE(folders_.expand(2, {}));
  EXPECT_EQ(folders_.send().selected(), 5u);
  EXPECT_EQ(currentRow(), 5);
  // A collapse that removes the selected row leaves the selection on its envelope.
  folders_.send().select(4);
  EXPECT_EQ(currentRow(), 4);
  ASSERT_TRUE(folders_.collapse(2));
  EXPECT_EQ(currentRow(), 2);
  EXPECT_EQ(folders_.send().selected(), 2u);
}

TEST_F(FolderWindowTest, GlyphClickOnEnvelopesOnlyAndItsDoubleClickDoesNothingElse) {
  QSignalSpy glyph(list(), &FolderList::envelopeClicked);
  QSignalSpy commands(list(), &FolderList::commandRequested);
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1, 4));
  ASSERT_EQ(glyph.count(), 1);
  EXPECT_EQ(glyph[0][0].toInt(), 1);
  EXPECT_EQ(folders_.send().selected(), std::nullopt);  // the click does nothing else
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1, 4));
  EXPECT_EQ(commands.count(), 0);
  EXPECT_EQ(folders_.send().selected(), std::nullopt);

  // Past the glyph, or on a row that is no envelope: an ordinary click, and details on a double click.
  const qsizetype glyphClicks = glyph.count();
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1, kEnvelopeGlyphWidth));
  EXPECT_EQ(folders_.send().selected(), 1u);
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(0, 4));
  EXPECT_EQ(glyph.count(), glyphClicks);
  EXPECT_EQ(folders_.send().selected(), 0u);
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(2, 4));
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands[0][0].toInt(), kCmdDetails);
}

TEST_F(FolderWindowTest, DraggingATitleEdgeWidensTheColumnForTitlesAndRows) {
  HeaderBand* header = window_.header();
  const std::vector<ColumnStop> before = window_.stops();
  QSignalSpy changed(&window_, &FolderWindow::columnsChanged);
  // The edge between "User" and "Job Type" (row stops 3 and 4): 40 pixels to the right.
  const int edge = before[4].x;
  ASSERT_EQ(header->edgeAt(edge + 2), 3);
  EXPECT_EQ(header->edgeAt(before[1].x), -1);  // the bitmap column stays as it is
  QTest::mousePress(header, Qt::LeftButton, {}, QPoint(edge, 5));
  QTest::mouseMove(header, QPoint(edge + 20, 5));
  QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(edge + 40, 5));
  ASSERT_GE(changed.count(), 1);
  const std::vector<ColumnStop>& after = window_.stops();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].x, before[i].x + (i >= 4 ? 40 : 0)) << i;
  EXPECT_EQ(header->stops().front().x, after[1].x);
  EXPECT_EQ(header->stops()[3].x, edge + 40);
  // The rows stand on the same stops: as wide as the last one and a last column.
  EXPECT_EQ(list()->itemDelegate()->sizeHint({}, window_.rows()->index(0)).width(), after.back().x + kLastColumnWidth);
  QApplication::processEvents();
  EXPECT_TRUE(window_.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-widened-column.png")));
}

TEST(ColumnStops, MovesKeepTheLaterWidthsAndAMinimum) {
  const std::vector<ColumnStop> stops{{0}, {35, true}, {90}, {140}};
  const auto xs = [](const std::vector<ColumnStop>& s) {
    std::vector<int> out;
    for (const ColumnStop& c : s) out.push_back(c.x);
    return out;
  };
  EXPECT_EQ(xs(move_stop(stops, 2, 120)), (std::vector<int>{0, 35, 120, 170}));
  EXPECT_EQ(xs(move_stop(stops, 2, 10)), (std::vector<int>{0, 35, 35 + kMinColumnWidth, 85 + kMinColumnWidth}));
  EXPECT_EQ(xs(move_stop(stops, 0, 50)), xs(stops));  // the first stop stays
  EXPECT_TRUE(move_stop(stops, 3, 200)[1].right_aligned);
}

TEST(ColumnStops, SettingsTextRoundTripsAndDamageIsRefused) {
  const std::vector<ColumnStop>& defaults = send_folder_stops();
  const std::vector<ColumnStop> wide = move_stop(defaults, 5, defaults[5].x + 30);
  const auto back = parse_stops(stops_text(wide), defaults);
  ASSERT_TRUE(back);
  EXPECT_EQ(stops_text(*back), stops_text(wide));
  EXPECT_EQ((*back)[1].right_aligned, defaults[1].right_aligned);
  for (const char* damaged : {"", "5,35", "5,35,90,140,220,285,350,410,460,500", "5,35,30,140,220,285,350,410,460",
                              "5,35,90,140,220,285,350,410,", "5,35,90,140,220,285,350,410,x",
                              "-5,35,90,140,220,285,350,410,460", "5,35,90,140,220,285,350,410,99999"})
    EXPECT_FALSE(parse_stops(damaged, defaults)) << damaged;
}

TEST(FirstRunSize, FitsTheScreen) {
  struct Row {
    ScreenRoom screen, want;
  };
  for (const Row& r : {Row{{1920, 1040}, {1536, 832}}, Row{{1024, 728}, {819, 582}}, Row{{800, 560}, {760, 520}},
                       Row{{640, 440}, {640, 440}}}) {
    const ScreenRoom got = first_run_size(r.screen);
    EXPECT_EQ(got.width, r.want.width) << r.screen.width;
    EXPECT_EQ(got.height, r.want.height) << r.screen.height;
  }
}

}  // namespace
}  // namespace brivon::client::ui
