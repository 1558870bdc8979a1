// The listing engine: prints framed pages with a header band and fixed columns on a QPrinter
// (a real printer or a PDF file), from rows kept in a ScratchStore, with the "Printing" window.
//
// Use: ListOpenPrinter, ListBeginRows, ListAddRow per row, ListSort, set_columns, start_job
// (shows "Printing" and draws the first header), print_cells / print_bold per line, finish_job,
// ListEndRows. Pages break by themselves after lines_per_page(); every page repeats the header.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <QFont>
#include <QString>
#include <QStringList>

#include "brivon/base/result.h"
#include "brivon/listings/page_layout.h"
#include "brivon/listings/scratch_store.h"

class QPainter;
class QPrinter;
class QWidget;

namespace brivon::listings {

class PrintingWindow;

class Listing {
 public:
  Listing();
  ~Listing();
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Builds the fonts (body: points, sans-serif; title: points + 1, bold italic; bold: points,
  // bold) at the printer's resolution and the page metrics; page 1, line 1. The start time of
  // the listing is taken now (or the one given). False when the printer is not usable.
  bool ListOpenPrinter(QPrinter& printer, int points, const QString& face,
                       std::optional<std::tm> started = std::nullopt);
  // The scratch store for the rows (expected: the row count to make room for).
  Status ListBeginRows(SortKind kind, bool descending, size_t expected);
  Status ListAddRow(std::span<const u8> row, std::string_view key);
  void ListSort();
  // Draws the frame and header band of the current page and moves to its first body line.
  void ListPageHeader(const QString& title, bool with_captions);
  void ListEndRows();

  ScratchStore* rows() { return rows_ ? &*rows_ : nullptr; }
  const PageMetrics& metrics() const { return metrics_; }
  const QFont& body_font() const { return body_; }
  const QFont& bold_font() const { return bold_; }

  // The columns of the body lines and captions (positions with their alignment flags).
  void set_columns(std::vector<u16> positions, QStringList captions, bool last_to_edge);
  const std::vector<u16>& columns() const { return positions_; }

  // Starts the print job (document name from the title), shows the "Printing" window over
  // parent (none without a parent) and draws the first page's header. False when the job
  // could not start; nothing is printed then.
  bool start_job(const QString& title, bool with_captions, QWidget* parent);
  // One body line in the columns at the current line (an empty cell is two blanks); the page
  // ends after lines_per_page(). False once the job was cancelled or failed.
  bool print_cells(const QStringList& cells);
  // A line in the bold font, drawn half a line higher than the band of the current line.
  bool print_bold(const QString& text);
  // Advances the current line by one, ending the page after lines_per_page().
  bool advance_line();
  // Ends the current page; the next one starts with its header when a line goes on it.
  bool new_page();
  // Ends the last page and the job; with a cancel or a printer error the job is aborted. The
  // "Printing" window closes. True when every page was printed.
  bool finish_job();

  int current_line() const { return line_; }
  int lines_per_page() const { return metrics_.lines_per_page(); }
  int page() const { return page_; }
  int pages_done() const { return pages_done_; }
  bool cancelled() const { return cancelled_; }
  // What the Cancel button of the "Printing" window does.
  void cancel() { cancelled_ = true; }
  PrintingWindow* printing_window() const { return window_.get(); }

 private:
  bool end_page();
  bool ensure_page();
  void draw_cells(const QStringList& cells, int top, int bottom, const QFont& font);

  QPrinter* printer_ = nullptr;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<PrintingWindow> window_;
  std::optional<ScratchStore> rows_;
  QFont body_, title_font_, bold_;
  PageMetrics metrics_;
  std::tm started_{};
  QString title_;
  bool with_captions_ = true;
  std::vector<u16> positions_;
  QStringList captions_;
  bool last_to_edge_ = true;
  int page_ = 1;
  int line_ = 1;
  int pages_done_ = 0;
  bool cancelled_ = false;
  bool failed_ = false;
  bool page_open_ = false;
};

}  // namespace brivon::listings
