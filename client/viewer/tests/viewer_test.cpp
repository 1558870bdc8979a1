// brivon-view offscreen: a 3-page fine fax and a standard-resolution fax shown in true proportions
// (screenshots land in the build tree), the page list, keyboard navigation, zoom and rotation,
// printing to a PDF printer checked with poppler, and the exports.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "brivon/testing/temp_dir.h"
#include "fax_pages.h"
#include "sample_faxes.h"
#include "viewer_window.h"

namespace brivon::client::viewer {
namespace {

namespace fs = std::filesystem;

// That is 8.47 inches over 11.
constexpr double kPageAspect = (1728.0 / 204) / (2156.0 / 196);  // width over height on paper: 0.77

double aspect(const QImage& i) { return double(i.width()) / i.height(); }

// Each test gets its own temporary directory for the faxes it writes and the files it produces.
class Viewer : public ::testing::Test {
 protected:
  // Writes a sample fax and returns its path. A failed write is recorded but does not stop the
  // test here; opening the file then fails.
  std::string fax(const char* name, brivon::testing::SampleFax s) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(brivon::testing::write_sample_fax(path, s));
    return path;
  }
  void shot(ViewerWindow& w, const char* name) {
    w.show();
    // Lets pending layout and paint events run, so that the grabbed picture shows the final state.
    QApplication::processEvents();
    w.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/%1.png").arg(QString::fromLatin1(name)));
  }
  brivon::testing::TempDir dir_;
};

// The two rows differ in lines per inch but describe the same paper, so both must show the same
// aspect ratio. Without the correction in trueSize the standard page would come out half as high.
TEST_F(Viewer, FineAndStandardPagesKeepTheirPaperProportions) {
  struct Row {
    const char* name;
    int y_res;
    int pages;
  };
  for (const Row& r : {Row{"viewer-fine", 196, 3}, Row{"viewer-standard", 98, 1}}) {
    ViewerWindow w;
    ASSERT_TRUE(w.openFile(QString::fromStdString(fax(r.name, {.pages = r.pages, .y_res = r.y_res}))));
    ASSERT_TRUE(w.waitForAllPages());
    EXPECT_EQ(w.pageCount(), r.pages);
    EXPECT_EQ(w.findChild<QListWidget*>("pageList")->count(), r.pages);
    w.resize(700, 900);
    shot(w, r.name);
    EXPECT_NEAR(aspect(w.shownImage()), kPageAspect, 0.01) << r.name;
    // The last page's icon comes from the background decoder when there are three pages, and from
    // openFile() itself when there is only one.
    EXPECT_FALSE(w.findChild<QListWidget*>("pageList")->item(r.pages - 1)->icon().isNull());
  }
}

TEST_F(Viewer, KeysZoomAndRotation) {
  ViewerWindow w;
  ASSERT_TRUE(w.openFile(QString::fromStdString(fax("three.tif", {}))));
  ASSERT_TRUE(w.waitForAllPages());
  w.show();
  // The keys work through action shortcuts, so the window has to be on screen before they are
  // sent.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::keyClick(&w, Qt::Key_PageDown);
  EXPECT_EQ(w.currentPage(), 1);
  QTest::keyClick(&w, Qt::Key_End);
  EXPECT_EQ(w.currentPage(), 2);
  QTest::keyClick(&w, Qt::Key_PageDown);  // stays on the last page
  EXPECT_EQ(w.currentPage(), 2);
  QTest::keyClick(&w, Qt::Key_Home);
  EXPECT_EQ(w.currentPage(), 0);

  // A fixed zoom also switches fit-to-width off, which would otherwise recompute the zoom. One
  // step up goes from 0.25 to 0.3125, so a page 1728 wide grows from 432 to 540 pixels.
  w.setZoom(0.25);
  const int width = w.shownImage().width();
  QTest::keyClick(&w, Qt::Key_Plus);
  EXPECT_GT(w.shownImage().width(), width);
  QTest::keyClick(&w, Qt::Key_R);
  EXPECT_EQ(w.rotation(), 1);
  EXPECT_NEAR(aspect(w.shownImage()), 1 / kPageAspect, 0.01);  // on its side
  // The page is still on its side, so the fit has to use the paper's height as the width across.
  QTest::keyClick(&w, Qt::Key_W);
  EXPECT_TRUE(w.fitWidth());
  EXPECT_LE(w.shownImage().width(), w.findChild<QWidget*>("pageArea")->width());
}

// The pages of a printed PDF: size in points, and whether the top band and the bottom of the
// left margin are dark.
struct PrintedPage {
  // In points, 72 to the inch.
  double width, height;
  bool band_dark, margin_light;
};

// Renders each page at 20 dpi and judges it by two pixels: one half way across at a tenth of the
// height, and one in the exact middle. A file poppler cannot load gives an empty list, which the
// callers notice by the page count.
std::vector<PrintedPage> read_pdf(const std::string& path) {
  std::vector<PrintedPage> out;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) return out;
  poppler::page_renderer renderer;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    const poppler::rectf box = page->page_rect();
    const poppler::image img = renderer.render_page(page.get(), 20, 20);  // 20 dpi
    // For four-byte pixels the second byte, green, stands for the brightness; other formats are
    // read as one byte per pixel.
    auto grey = [&](int x, int y) {
      const auto* row = reinterpret_cast<const unsigned char*>(img.const_data()) + size_t(y) * img.bytes_per_row();
      return img.format() == poppler::image::format_argb32 ? row[x * 4 + 1] : row[x];
    };
    out.push_back({box.width(), box.height(), grey(img.width() / 2, img.height() / 10) < 64,
                   grey(img.width() / 2, img.height() / 2) > 192});
  }
  return out;
}

// Reads the printed PDF back with a second library, so paper size and picture are checked
// independently of Qt.
TEST_F(Viewer, PrintsEveryPageAtItsPaperSize) {
  for (int y_res : {196, 98}) {
    const std::string path = fax(y_res > 100 ? "fine.tif" : "standard.tif", {.pages = 2, .y_res = y_res});
    const std::string pdf = dir_ / "printed.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    QString error;
    ASSERT_TRUE(printFaxFile(printer, QString::fromStdString(path), &error)) << error.toStdString();
    fs::copy_file(pdf, std::string(BRIVON_SHOT_DIR "/printed-") + std::to_string(y_res) + ".pdf",
                  fs::copy_options::overwrite_existing);
    const auto pages = read_pdf(pdf);
    ASSERT_EQ(pages.size(), 2u);
    for (const PrintedPage& p : pages) {
      // 609.9 by 792 points. The tolerance of 1.5 points allows for rounding but not for a
      // different standard paper.
      EXPECT_NEAR(p.width, 1728.0 / 204 * 72, 1.5);
      EXPECT_NEAR(p.height, 2156.0 / 196 * 72, 1.5);  // the same paper at both resolutions
      EXPECT_TRUE(p.band_dark);
      EXPECT_TRUE(p.margin_light);
    }
  }
  // A text file fails in the reader, before anything is sent to this printer, and the reason must
  // reach the caller.
  QPrinter printer;
  QString error;
  EXPECT_FALSE(printFaxFile(printer, QString::fromStdString(dir_.write("not.tif", "text")), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(Viewer, ExportsAndUnreadableFiles) {
  ViewerWindow w;
  ASSERT_TRUE(w.openFile(QString::fromStdString(fax("three.tif", {}))));
  ASSERT_TRUE(w.exportPdf(QString::fromStdString(dir_ / "out.pdf")));
  // Three pages also show that the default sample has three.
  EXPECT_EQ(read_pdf(dir_ / "out.pdf").size(), 3u);
  ASSERT_TRUE(w.exportPng(QString::fromStdString(dir_ / "out.png")));
  // The name given was out.png, and the pages become out-1.png to out-3.png. They keep the stored
  // pixels, 1728 by 2156, without the correction to true proportions.
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(QImage(QString::fromStdString(dir_ / ("out-" + std::to_string(p) + ".png"))).size(), QSize(1728, 2156));

  // The other containers open as well.
  struct Kind {
    int type, compression;
  };
  // One page each, since a PCX file holds just one and its count comes from the fallback in the
  // FaxReader constructor.
  for (const Kind k : {Kind{IMG_DCX, COMP_PCX}, Kind{IMG_PCX, COMP_PCX}}) {
    const std::string path = dir_ / ("other" + std::to_string(k.type));
    ASSERT_TRUE(brivon::testing::write_sample_fax(path, {.pages = 1, .file_type = k.type, .compression = k.compression}));
    ViewerWindow v;
    EXPECT_TRUE(v.openFile(QString::fromStdString(path))) << k.type;
    EXPECT_EQ(v.pageCount(), 1) << k.type;
    EXPECT_EQ(v.shownImage().isNull(), false) << k.type;
  }
  // A failed open must leave a window without pages, not one with a broken page.
  ViewerWindow bad;
  QString error;
  EXPECT_FALSE(bad.openFile(QString::fromStdString(dir_.write("note.txt", "hello")), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(bad.pageCount(), 0);
}

}  // namespace
}  // namespace brivon::client::viewer
