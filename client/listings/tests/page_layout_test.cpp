/*
 * Checks the page arithmetic and text formatting against fixed numbers, with no printer involved.
 * Several expected values are written as sums that follow the layout, so a failure shows which
 * part moved.
 */
#include "brivon/listings/page_layout.h"

#include <array>

#include <gtest/gtest.h>

#include "brivon/listings/directory_rows.h"

namespace brivon::listings {
namespace {

// Takes the full year and a month counted from 1, and shifts both to what std::tm stores. The
// weekday is not derived from the date, so the caller must pass a matching one.
std::tm at(int year, int mon, int mday, int wday, int hour, int min) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = mday;
  t.tm_wday = wday;
  t.tm_hour = hour;
  t.tm_min = min;
  return t;
}

TEST(ListingTexts, DateTimeUsesTheTwelveHourClock) {
  struct Case {
    int hour, min;
    const char* want;
  };
  // The edges are noon and midnight: 12 stays 12 with pm, 13 becomes 1, and hour 0 prints as 0,
  // not 12.
  for (const Case& c : {Case{12, 30, "Friday, 25 December, 2026  12:30pm"},
                        Case{0, 5, "Friday, 25 December, 2026  0:05am"},
                        Case{13, 0, "Friday, 25 December, 2026  1:00pm"},
                        Case{23, 59, "Friday, 25 December, 2026  11:59pm"},
                        Case{11, 7, "Friday, 25 December, 2026  11:07am"}})
    EXPECT_EQ(listing_date_time(at(2026, 12, 25, 5, c.hour, c.min)), c.want) << c.hour;
  EXPECT_EQ(listing_date_time(at(2027, 1, 3, 0, 9, 0)), "Sunday, 03 January, 2027  9:00am");
}

TEST(ListingTexts, PageLabelsDocumentNamesAndPageCounts) {
  EXPECT_EQ(page_label(1), "Page 001");
  EXPECT_EQ(page_label(42), "Page 042");
  EXPECT_EQ(page_label(1000), "Page 1000");

  // 31 characters is the longest name kept whole; one more brings the cut to 28 and the dots.
  const std::string t31(31, 't');
  EXPECT_EQ(document_name(t31), t31);
  EXPECT_EQ(document_name(t31 + "u"), std::string(28, 't') + "...");

  EXPECT_EQ(pages_printed_text(0), "No pages printed.");
  EXPECT_EQ(pages_printed_text(1), "1 page printed.");
  EXPECT_EQ(pages_printed_text(2), "2 pages printed.");
}

TEST(PageGeometry, LinesColumnsAndCells) {
  // Line height 50, character width 20 and a page of 2400 by 3300: the height holds 66 lines, of
  // which 64 count.
  const PageMetrics m{50, 20, 2400, 3300};
  EXPECT_EQ(m.lines_per_page(), 3300 / 50 - 2);
  EXPECT_EQ(m.line_top(4), 200);

  const std::array<int, 3> widths{19, 19, 31};
  auto pos = column_positions(20, widths);
  ASSERT_EQ(pos, (std::vector<u16>{4, 4 + 20 * 21, 4 + 20 * 42, 4 + 20 * 42 + 20 * 33}));

  // The first position is 4, so the box starts at 12 + 4 - 1.
  EXPECT_EQ(cell_box(pos, 0, 2400, true).left, 15);
  EXPECT_EQ(cell_box(pos, 0, 2400, true).right, 12 + 424);
  EXPECT_EQ(cell_box(pos, 2, 2400, true).right, 2400);  // the last runs to the edge
  EXPECT_EQ(cell_box(pos, 2, 2400, false).right, 12 + pos[3]);
  EXPECT_EQ(cell_box(pos, 3, 2400, true).right, 0);  // no such column

  // The flags share a value with the position, so the edges must come out as before, apart from
  // the 20 dots taken off for right alignment.
  pos[1] |= kAlignRight;
  pos[2] |= kAlignCentre;
  const CellBox right = cell_box(pos, 1, 2400, false);
  EXPECT_EQ(right.align, Align::Right);
  EXPECT_EQ(right.left, 12 + 424 - 1);
  EXPECT_EQ(right.right, 12 + 844 - 20);
  EXPECT_EQ(cell_box(pos, 2, 2400, false).align, Align::Centre);
}

TEST(PageGeometry, FrameAndBandWithAndWithoutCaptions) {
  const PageMetrics m{40, 16, 2000, 3000};
  const PageFrame with = page_frame(m, true);
  EXPECT_EQ(with.frame, (Rect{8, 8, 1992, 2960}));
  EXPECT_EQ(with.shadow_below, (Rect{12, 2960, 1997, 2966}));
  EXPECT_EQ(with.shadow_right, (Rect{1992, 13, 1997, 2964}));
  EXPECT_EQ(with.band, (Rect{8, 8, 1992, 20 + 120}));
  EXPECT_EQ(with.divider_y, 80 - 10);
  EXPECT_EQ(with.text_row.bottom, 69);
  EXPECT_EQ(with.first_body_line, 4);

  const PageFrame without = page_frame(m, false);
  EXPECT_EQ(without.band, (Rect{8, 8, 1992, 20 + 40 + 1}));
  // -1 stands for no divider line.
  EXPECT_EQ(without.divider_y, -1);
  EXPECT_EQ(without.first_body_line, 2);
}

TEST(ColumnFit, NarrowsTheWidestTextColumnsOnly) {
  // Character width 10: a column takes 10 * (width + 2); the page frame leaves W - 28 for the
  // columns after the first position.
  struct Case {
    std::vector<int> widths;
    std::vector<bool> narrowable;
    int page_width;
    std::vector<int> want;
    bool fits = true;
  };
  // In the fourth case 61 characters fit. The fixed columns and the five gaps take 24, leaving 37
  // for the text columns, which level out at 12, 12 and 13 because the first of equal widths
  // shrinks first.
  const Case cases[] = {
      {{19, 16, 32, 6, 8}, {true, true, true, false, false}, 28 + 910, {19, 16, 32, 6, 8}},  // fits exactly
      {{19, 16, 32, 6, 8}, {true, true, true, false, false}, 28 + 900, {19, 16, 31, 6, 8}},
      {{19, 16, 32, 6, 8}, {true, true, true, false, false}, 28 + 800, {19, 16, 21, 6, 8}},
      {{19, 16, 32, 6, 8}, {true, true, true, false, false}, 28 + 610, {12, 12, 13, 6, 8}},
      {{30, 6}, {true, false}, 28 + 50, {1, 6}, false},  // cannot fit: the text column stops at one character
      {{30, 6}, {false, false}, 28 + 50, {30, 6}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_widths(c.widths, c.narrowable, 10, c.page_width), c.want) << c.page_width;
    // Run on the expected widths, so a case marked false confirms that even the narrowest allowed
    // columns are too wide for the page.
    EXPECT_EQ(columns_fit(10, c.want, c.page_width), c.fits) << c.page_width;
  }
}

}  // namespace
}  // namespace brivon::listings
