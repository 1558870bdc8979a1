// Fax pages as pictures for the screen and the printer: decoding through the image library, the
// page's physical size, and printing every page at that size.
#pragma once

#include <memory>

#include <QImage>
#include <QSizeF>
#include <QString>

#include "brivon/imaging/pixkit.h"

class QPrinter;

namespace brivon::client::viewer {

struct FaxPageInfo {
  int width = 0;   // pixels
  int length = 0;  // lines
  int x_res = 204;
  int y_res = 196;
  // Inches across and down (the resolutions in pixels per inch; unknown ones as fax pages).
  QSizeF inches() const;
  // Lines per inch of at most 100: standard resolution.
  bool standard() const { return y_res <= 100; }
};

// One open image file; pages are decoded one at a time. Belongs to one thread at a time, as the
// library's handles do: a background reader opens a reader of its own.
class FaxReader {
 public:
  // Null when the library cannot open the file; why goes to error.
  static std::unique_ptr<FaxReader> open(const QString& path, QString* error = nullptr);
  ~FaxReader();
  FaxReader(const FaxReader&) = delete;
  FaxReader& operator=(const FaxReader&) = delete;

  int pageCount() const { return pages_; }
  FaxPageInfo info(int page) const;
  // The page pixel for pixel (black on white, one bit per pixel); null when it cannot be read.
  // A page whose coded data ends early keeps the lines before.
  QImage page(int page, FaxPageInfo* info = nullptr);

 private:
  explicit FaxReader(ImgFile* img);
  ImgFile* img_;
  int pages_ = 0;
};

// The page's size in screen pixels as it looks on paper: one pixel per pixel across, and lines
// as tall as a pixel is wide (a standard-resolution line twice as tall as a fine one).
QSize trueSize(const QImage& page, const FaxPageInfo& info);

// A page of the reader scaled to size: reductions average the pixels they cover (grey, so thin
// strokes stay visible), enlargements repeat them.
QImage scaledPage(const QImage& page, QSize size);

// Prints every page of an image file at its physical size, one printer page each. False with
// error set when the file cannot be read or the printer fails.
bool printFaxFile(QPrinter& printer, const QString& path, QString* error = nullptr);

}  // namespace brivon::client::viewer
