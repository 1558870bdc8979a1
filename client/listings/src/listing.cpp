/*
 * Runs one print job on a QPrinter, and can hold a scratch store in which rows are sorted before
 * they are printed. ListOpenPrinter must succeed and set_columns must run before start_job, since
 * the first header already draws captions at the column positions. The printing calls share line_,
 * page_open_ and pages_done_: running past the last line closes the page, and the next drawing
 * call opens another. After a cancel or a failed page change they return false, and finish_job
 * aborts the job instead of completing it.
 */
#include "brivon/listings/listing.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QRect>

#include "printing_window.h"

namespace brivon::listings {
namespace {

// Rect's right and bottom edges lie just outside it, while QRect's two-point form includes both
// corners. {8, 8, 1992, 2960} becomes the corners (8, 8) and (1991, 2959).
QRect to_qrect(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

Listing::Listing() = default;
// A job still active here was never finished, so it is aborted before the painter ends. After
// finish_job painter_ is null and nothing happens.
Listing::~Listing() {
  if (painter_ && painter_->isActive()) {
    printer_->abort();
    painter_->end();
  }
}

bool Listing::ListOpenPrinter(QPrinter& printer, int points, const QString& face,
                              std::optional<std::tm> started) {
  // A native printer needs a name; a PDF needs a file to go to.
  if (printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName().isEmpty()
                                                       : printer.outputFileName().isEmpty())
    return false;
  if (!printer.isValid()) return false;
  // Just the address is kept, so the printer must outlive the job.
  printer_ = &printer;
  const int dpi = printer.resolution();
  body_ = QFont(face);
  body_.setStyleHint(QFont::SansSerif);
  // Points become device dots in integer arithmetic: 10 points at 600 dpi give 10 * 600 / 72 = 83.
  // The lower bound of 1 is there because Qt does not accept a pixel size of zero.
  body_.setPixelSize(std::max(1, points * dpi / 72));
  title_font_ = body_;
  title_font_.setPixelSize(std::max(1, (points + 1) * dpi / 72));
  title_font_.setBold(true);
  title_font_.setItalic(true);
  bold_ = body_;
  bold_.setBold(true);
  // Measured against the printer, not the screen, so line height and character width are in the
  // same dots as the page size.
  const QFontMetrics fm(body_, &printer);
  metrics_.line_height = fm.height() + fm.leading();
  metrics_.char_width = fm.averageCharWidth();
  metrics_.width = printer.width();
  metrics_.height = printer.height();
  if (metrics_.line_height <= 0 || metrics_.lines_per_page() < 4) return false;
  if (started) {
    started_ = *started;
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &started_);
  }
  page_ = 1;
  line_ = 1;
  pages_done_ = 0;
  cancelled_ = failed_ = page_open_ = false;
  return true;
}

Status Listing::ListBeginRows(SortKind kind, bool descending, size_t expected) {
  auto store = ScratchStore::create(kind, descending, expected);
  if (!store) return store.error();
  rows_.emplace(std::move(*store));
  return {};
}

Status Listing::ListAddRow(std::span<const u8> row, std::string_view key) {
  if (!rows_) return make_error(kScratchWrite, "listing: no rows begun");
  return rows_->add(row, key);
}

void Listing::ListSort() {
  if (rows_) rows_->sort();
}

void Listing::ListEndRows() { rows_.reset(); }

void Listing::set_columns(std::vector<u16> positions, QStringList captions, bool last_to_edge) {
  positions_ = std::move(positions);
  captions_ = std::move(captions);
  last_to_edge_ = last_to_edge;
}

bool Listing::start_job(const QString& title, bool with_captions, QWidget* parent) {
  if (!printer_) return false;
  title_ = title;
  with_captions_ = with_captions;
  printer_->setDocName(QString::fromStdString(document_name(title.toStdString())));
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_)) {
    painter_.reset();
    return false;
  }
  const bool pdf = printer_->outputFormat() == QPrinter::PdfFormat;
  window_ = std::make_unique<PrintingWindow>(
      title, pdf ? QStringLiteral("PDF writer") : printer_->printerName(),
      pdf ? printer_->outputFileName() : printer_->printerName(), [this] { cancel(); }, parent);
  window_->show();
  QCoreApplication::processEvents();
  ListPageHeader(title_, with_captions_);
  return true;
}

void Listing::ListPageHeader(const QString& title, bool with_captions) {
  if (!painter_) return;
  QPainter& p = *painter_;
  const PageFrame f = page_frame(metrics_, with_captions);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(to_qrect(f.frame));
  p.fillRect(to_qrect(f.shadow_below), Qt::black);
  p.fillRect(to_qrect(f.shadow_right), Qt::black);
  p.setBrush(QGuiApplication::palette().color(QPalette::Button));
  p.drawRect(to_qrect(f.band));
  p.setBrush(Qt::NoBrush);
  if (with_captions) p.drawLine(f.band.left, f.divider_y, f.band.right - 1, f.divider_y);

  const QRect row = to_qrect(f.text_row);
  const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
  p.setFont(body_);
  p.drawText(row, flags | Qt::AlignLeft, QString::fromStdString(listing_date_time(started_)));
  p.drawText(row, flags | Qt::AlignRight, QString::fromStdString(page_label(page_)));
  p.setFont(title_font_);
  p.drawText(row, flags | Qt::AlignHCenter, title);
  if (with_captions) draw_cells(captions_, f.captions.top, f.captions.bottom, body_);
  line_ = f.first_body_line;
  page_open_ = true;
}

void Listing::draw_cells(const QStringList& cells, int top, int bottom, const QFont& font) {
  QPainter& p = *painter_;
  p.setFont(font);
  p.setPen(Qt::black);
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const CellBox box = cell_box(positions_, size_t(i), metrics_.width, last_to_edge_);
    // Skips a cell that has no column, and a right-aligned column at most 19 dots wide, whose
    // 20-dot inset leaves no room for text.
    if (box.right <= box.left) continue;
    const int align = box.align == Align::Right ? Qt::AlignRight
                      : box.align == Align::Centre ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
    const QString text = cells[i].isEmpty() ? QStringLiteral("  ") : cells[i];
    p.drawText(QRect(QPoint(box.left, top), QPoint(box.right - 1, bottom - 1)),
               Qt::TextSingleLine | Qt::AlignVCenter | align, text);
  }
}

// Closes the page in the counters only; asking the printer for a new one is left to ensure_page. A
// second call in a row finds page_open_ false and does not count the page again.
bool Listing::end_page() {
  if (!page_open_) return !cancelled_ && !failed_;
  page_open_ = false;
  ++pages_done_;
  ++page_;
  line_ = page_frame(metrics_, with_captions_).first_body_line;
  if (window_) window_->setPagesDone(pages_done_);
  // Lets the Cancel button be pressed between pages.
  QCoreApplication::processEvents();
  return !cancelled_ && !failed_;
}

// Has to run before anything is drawn in the body. The first page comes with QPainter::begin, so
// newPage is called only once a page is done.
bool Listing::ensure_page() {
  if (!painter_ || cancelled_ || failed_) return false;
  if (page_open_) return true;
  // The next page starts only when something goes on it, so no page is left empty.
  if (pages_done_ > 0 && !printer_->newPage()) {
    failed_ = true;
    return false;
  }
  // The line may have moved on already (a group line starts one below the first).
  const int line = line_;
  ListPageHeader(title_, with_captions_);
  // With captions, end_page sets the line to 4 and a group's advance_line makes it 5. The header
  // puts it back to 4, and taking the larger value keeps the gap.
  line_ = std::max(line, line_);
  return true;
}

// The last line is still usable: with 64 lines per page, going from 64 to 65 ends the page and
// puts line_ back on the first body line.
bool Listing::advance_line() {
  ++line_;
  if (line_ > lines_per_page()) return end_page();
  return !cancelled_ && !failed_;
}

bool Listing::print_cells(const QStringList& cells) {
  if (!ensure_page()) return false;
  const int top = metrics_.line_top(line_);
  draw_cells(cells, top, top + metrics_.line_height, body_);
  return advance_line();
}

// Draws half a line higher than a row on the same line would be, and leaves line_ alone, so the
// caller must advance.
bool Listing::print_bold(const QString& text) {
  if (!ensure_page()) return false;
  QPainter& p = *painter_;
  p.setFont(bold_);
  p.setPen(Qt::black);
  const int top = metrics_.line_top(line_) - metrics_.line_height / 2;
  p.drawText(QRect(12, top, metrics_.width - 12, metrics_.line_height),
             Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft, text);
  return true;
}

bool Listing::new_page() { return end_page(); }

bool Listing::finish_job() {
  if (!painter_) return false;
  // A listing without rows still prints its header page.
  if (pages_done_ == 0 && !cancelled_ && !failed_) ensure_page();
  end_page();
  const bool ok = !cancelled_ && !failed_;
  if (!ok) printer_->abort();
  painter_->end();
  painter_.reset();
  if (window_) window_->close();
  window_.reset();
  return ok;
}

}  // namespace brivon::listings
