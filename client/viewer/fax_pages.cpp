/*
 * Decodes the pages of a fax image file into one-bit pictures, scales them for the screen and puts
 * them on paper. A reader holds one library handle from open to destruction, and each page call
 * selects a page on that handle before reading its lines in bands. The resolutions delivered with
 * a page let the screen size and the paper size make up for pixels that are not square. Printing
 * takes a path and opens its own reader, so it depends on no page decoded earlier.
 */
#include "fax_pages.h"

#include <cstring>
#include <vector>

#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

namespace brivon::client::viewer {
namespace {

// Zero and negative resolutions count as unknown, which also keeps inches() from dividing by zero.
int resolution_or(int value, int fallback) { return value > 0 ? value : fallback; }

}  // namespace

// For example, 1728 pixels at 204 and 2156 lines at 196 give 8.47 by 11 inches.
QSizeF FaxPageInfo::inches() const {
  return {double(width) / resolution_or(x_res, 204), double(length) / resolution_or(y_res, 196)};
}

std::unique_ptr<FaxReader> FaxReader::open(const QString& path, QString* error) {
  ImgFile* img = ImgOpenFile(path.toLocal8Bit().constData(), IMG_NONE, 0);
  if (!img) {
    if (error) *error = QStringLiteral("The file is not a fax image the image library can read.");
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it. From here on the reader owns
  // the handle and closes it.
  return std::unique_ptr<FaxReader>(new FaxReader(img));
}

FaxReader::FaxReader(ImgFile* img) : img_(img) {
  pages_ = ImgGetPageCount(img);
  // PCX and BMP files hold one page the container does not count.
  if (pages_ == 0 && ImgSelectPage(img, 0)) pages_ = 1;
}

FaxReader::~FaxReader() { ImgCloseFile(img_); }

// If the query fails, the result keeps its defaults: size 0 by 0 at 204 by 196.
FaxPageInfo FaxReader::info(int page) const {
  ImgParams p{};
  FaxPageInfo out;
  if (!ImgQueryParams(img_, page, &p)) return out;
  out.width = p.width;
  out.length = p.length;
  out.x_res = resolution_or(p.x_res, 204);
  out.y_res = resolution_or(p.y_res, 196);
  return out;
}

QImage FaxReader::page(int page, FaxPageInfo* info_out) {
  if (page < 0 || page >= pages_ || !ImgSelectPage(img_, page)) return {};
  FaxPageInfo info = this->info(page);
  const int width = ImgGetWidth(img_);
  const int length = ImgGetLength(img_);
  if (width <= 0 || length <= 0) return {};
  // The size of the selected page replaces the queried one, so the info agrees with the picture
  // returned.
  info.width = width;
  info.length = length;
  QImage image(width, length, QImage::Format_Mono);
  if (image.isNull()) return {};
  image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});  // band bits: 1 = black
  image.fill(0);
  const int stride = (width + 7) / 8;
  constexpr int kBand = 64;
  std::vector<unsigned char> band(size_t(stride) * kBand);
  for (int y = 0; y < length;) {
    const int n = ImgReadBand(img_, band.data(), std::min(kBand, length - y));
    // Lines that are never read stay white from the fill above.
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) std::memcpy(image.scanLine(y + i), band.data() + size_t(i) * stride, size_t(stride));
    y += n;
  }
  if (info_out) *info_out = info;
  return image;
}

// A fine page of 2156 lines at 196 and a standard one of 1078 at 98 both become 2244 high at 204
// across.
QSize trueSize(const QImage& page, const FaxPageInfo& info) {
  if (page.isNull()) return {};
  return {page.width(), std::max(1, qRound(double(page.height()) * info.x_res / info.y_res))};
}

QImage scaledPage(const QImage& page, QSize size) {
  if (page.isNull() || size.isEmpty()) return {};
  const int sw = page.width(), sh = page.height(), w = size.width(), h = size.height();
  // One enlarged direction is enough to leave the averaging, which needs at least one source pixel
  // for each target pixel.
  if (page.format() != QImage::Format_Mono || w > sw || h > sh)
    return page.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // Box average straight from the bits: white bytes, most of a fax, cost one test each.
  std::vector<int> column(static_cast<size_t>(sw));
  std::vector<int> per_column(size_t(w), 0);
  for (int x = 0; x < sw; ++x) {
    // Maps each source column to its target: from 1728 to 96, columns 0 to 17 go to 0. As w is at
    // most sw, no target stays empty and the division below never meets zero.
    column[size_t(x)] = int(qint64(x) * w / sw);
    ++per_column[size_t(column[size_t(x)])];
  }
  QImage out(w, h, QImage::Format_Grayscale8);
  std::vector<int> black(static_cast<size_t>(w));
  const bool one_is_black = qGray(page.color(1)) < 128;
  for (int oy = 0; oy < h; ++oy) {
    const int y0 = int(qint64(oy) * sh / h), y1 = std::max(y0 + 1, int(qint64(oy + 1) * sh / h));
    std::fill(black.begin(), black.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uchar* bits = page.constScanLine(y);
      for (int byte = 0; byte < (sw + 7) / 8; ++byte) {
        const uchar b = one_is_black ? bits[byte] : uchar(~bits[byte]);
        if (b == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = byte * 8 + bit;
          // The last byte may hold padding bits past the width, and inverting can set them.
          if (x < sw && (b & (0x80 >> bit))) ++black[size_t(column[size_t(x)])];
        }
      }
    }
    uchar* row = out.scanLine(oy);
    const int rows = y1 - y0;
    // A box of 18 by 18 pixels with 81 black ones gives 255 - 63 = 192.
    for (int x = 0; x < w; ++x) row[x] = uchar(255 - 255 * black[size_t(x)] / (rows * per_column[size_t(x)]));
  }
  return out;
}

bool printFaxFile(QPrinter& printer, const QString& path, QString* error) {
  auto reader = FaxReader::open(path, error);
  if (!reader) return false;
  QPainter painter;
  for (int p = 0; p < reader->pageCount(); ++p) {
    FaxPageInfo info;
    const QImage image = reader->page(p, &info);
    if (image.isNull()) {
      if (error) *error = QStringLiteral("Page %1 of the fax cannot be read.").arg(p + 1);
      if (painter.isActive()) painter.end();
      return false;
    }
    // Each page on paper of its own size, edge to edge.
    // Exactly: a fuzzy match would put a fax page on the nearest standard paper.
    const QPageLayout layout(QPageSize(info.inches(), QPageSize::Inch, {}, QPageSize::ExactMatch), QPageLayout::Portrait,
                             QMarginsF());
    // The first layout must be set before the painter begins, and each later one before newPage(),
    // to apply to the page about to start.
    if (p == 0) {
      printer.setPageLayout(layout);
      printer.setFullPage(true);
      if (!painter.begin(&printer)) {
        if (error) *error = QStringLiteral("The printer could not be started.");
        return false;
      }
    } else {
      printer.setPageLayout(layout);
      if (!printer.newPage()) {
        if (error) *error = QStringLiteral("The printer failed on page %1.").arg(p + 1);
        painter.end();
        return false;
      }
    }
    // Stretching to the whole sheet gives standard-resolution lines their proper height.
    painter.drawImage(QRect(0, 0, printer.width(), printer.height()), image);
  }
  if (painter.isActive() && !painter.end()) {
    if (error) *error = QStringLiteral("The printer failed.");
    return false;
  }
  return true;
}

}  // namespace brivon::client::viewer
