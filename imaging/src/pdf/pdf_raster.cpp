#include "brivon/imaging/pdf_input.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "image.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRIVON_PDF_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIVON_PDF_LEAK_CHECKED 1
#endif
#endif
#ifdef BRIVON_PDF_LEAK_CHECKED
// poppler's font lookup keeps a fontconfig pattern it never frees: not ours to report in the
// sanitizer builds of every program that renders PDF. Weak: a test program with more to suppress
// gives its own list (and this one in it).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace brivon::imaging::pdf {
namespace {

constexpr unsigned kFaxWidth = 1728;
constexpr unsigned kFaxXRes = 204;
constexpr unsigned kFineYRes = 196;
constexpr unsigned kNormalYRes = 98;
constexpr unsigned kRowBytes = (kFaxWidth + 7) / 8;
// Each render call lays out the whole page again, so bands are as tall as this budget of 1-bit
// rows allows: a letter or A4 page is one band, a page many feet long several.
constexpr size_t kBandBytes = size_t(2) << 20;
constexpr unsigned kBandLines = unsigned(kBandBytes / kRowBytes);
// The longest page a TIFF page of the library holds.
constexpr unsigned kMaxLines = 65535;

// poppler writes its complaints to standard error; ours go into the Result instead.
void quiet_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Null when poppler cannot open the file (or has no memory to).
std::unique_ptr<poppler::document> load(const std::string& path) {
  quiet_poppler();
  try {
    return std::unique_ptr<poppler::document>(poppler::document::load_from_file(path));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The page as the renderer turns it: the crop box, its width and height swapped by a quarter turn.
struct PageGeometry {
  double xres = 0;  // dots per inch that make the page kFaxWidth pixels wide
  double yres = 0;
  unsigned lines = 0;
};

PageGeometry geometry(const poppler::page& page, unsigned fax_yres) {
  const poppler::rectf box = page.page_rect();
  const bool turned = page.orientation() == poppler::page::landscape || page.orientation() == poppler::page::seascape;
  const double width_pt = turned ? box.height() : box.width();
  const double height_pt = turned ? box.width() : box.height();
  PageGeometry g;
  if (!(width_pt > 0) || !(height_pt > 0)) return g;
  g.xres = kFaxWidth * 72.0 / width_pt;
  // The same scale down the page as across it, in fax lines.
  g.yres = g.xres * fax_yres / kFaxXRes;
  const double lines = std::round(height_pt / 72.0 * g.yres);
  g.lines = unsigned(std::clamp(lines, 1.0, double(kMaxLines)));
  return g;
}

// One band of poppler's 1-bit rows (1 = white) into fax rows (1 = black), padded with white.
void to_fax_rows(const poppler::image& band, unsigned lines, std::vector<u8>& rows) {
  rows.assign(size_t(lines) * kRowBytes, 0);
  const unsigned width = std::min<unsigned>(unsigned(std::max(band.width(), 0)), kFaxWidth);
  const unsigned height = std::min<unsigned>(unsigned(std::max(band.height(), 0)), lines);
  const unsigned full = width / 8;
  const u8 tail = u8(0xFF << (8 - width % 8));
  const auto* src = reinterpret_cast<const u8*>(band.const_data());
  for (unsigned y = 0; y < height; ++y) {
    const u8* in = src + size_t(y) * size_t(band.bytes_per_row());
    u8* out = rows.data() + size_t(y) * kRowBytes;
    for (unsigned i = 0; i < full; ++i) out[i] = u8(~in[i]);
    if (width % 8) out[full] = u8(~in[full]) & tail;
  }
}

// One page in 1-bit fax rows, put together from its bands (a letter page is 464 KiB).
struct RenderedPage {
  unsigned lines = 0;
  std::vector<u8> rows;
};

// A worker's own document and renderer: poppler documents are not shared between threads.
class PageRasteriser {
 public:
  explicit PageRasteriser(const std::string& path, unsigned fax_yres) : doc_(load(path)), fax_yres_(fax_yres) {
    // Without anti-aliasing, and in 1 bit straight away: text stays crisp, grey areas are
    // dithered by the renderer's own screen.
    renderer_.set_render_hints(0);
    renderer_.set_image_format(poppler::image::format_mono);
  }

  Result<RenderedPage> render(int index) {
    const std::string where = "page " + std::to_string(index + 1);
    const std::unique_ptr<poppler::page> page(doc_ ? doc_->create_page(index) : nullptr);
    if (!page) return make_error(kPdfDamaged, "pdf: a page cannot be read", where);
    const PageGeometry g = geometry(*page, fax_yres_);
    if (g.lines == 0) return make_error(kPdfDamaged, "pdf: a page has no size", where);
    RenderedPage out;
    out.lines = g.lines;
    out.rows.reserve(size_t(g.lines) * kRowBytes);
    for (unsigned top = 0; top < g.lines; top += kBandLines) {
      const unsigned lines = std::min(kBandLines, g.lines - top);
      const poppler::image band = renderer_.render_page(page.get(), g.xres, g.yres, 0, int(top), int(kFaxWidth), int(lines));
      if (!band.is_valid() || band.format() != poppler::image::format_mono)
        return make_error(kPdfDamaged, "pdf: a page could not be rendered", where);
      to_fax_rows(band, lines, band_);
      out.rows.insert(out.rows.end(), band_.begin(), band_.end());
    }
    return out;
  }

 private:
  std::unique_ptr<poppler::document> doc_;
  unsigned fax_yres_;
  poppler::page_renderer renderer_;
  std::vector<u8> band_;
};

// Pages rendered by a few workers, handed out in page order. Each render lays out its page from
// scratch, so pages, not bands, are what runs side by side; no more pages than workers, plus the
// one being coded, are in memory at a time.
class PagePipeline {
 public:
  PagePipeline(const std::string& path, int pages, unsigned fax_yres, unsigned workers)
      : pages_(pages), window_(int(workers) + 1) {
    // Fewer workers when the system gives fewer threads; none at all is the caller's error.
    for (unsigned w = 0; w < workers; ++w) {
      try {
        threads_.emplace_back([this, path, fax_yres] { work(path, fax_yres); });
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;
        break;
      }
    }
  }
  ~PagePipeline() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  // The next page in order.
  Result<RenderedPage> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(taken_) != 0; });
    auto node = done_.extract(taken_);
    ++taken_;
    lock.unlock();
    changed_.notify_all();
    return std::move(node.mapped());
  }

 private:
  void work(const std::string& path, unsigned fax_yres) {
    PageRasteriser rasteriser(path, fax_yres);
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || next_ >= pages_ || next_ < taken_ + window_; });
      if (stop_ || next_ >= pages_) return;
      const int index = next_++;
      lock.unlock();
      Result<RenderedPage> page = make_error(kPdfOutOfMemory, "pdf: out of memory");
      try {
        page = rasteriser.render(index);
      } catch (const std::bad_alloc&) {
      } catch (const std::exception&) {
        page = make_error(kPdfDamaged, "pdf: a page could not be rendered", "page " + std::to_string(index + 1));
      }
      lock.lock();
      done_.emplace(index, std::move(page));
      lock.unlock();
      changed_.notify_all();
    }
  }

  const int pages_;
  const int window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  int next_ = 0;   // the next page a worker takes
  int taken_ = 0;  // pages handed out by next()
  std::map<int, Result<RenderedPage>> done_;
  std::vector<std::thread> threads_;
};

constexpr unsigned kMaxWorkers = 4;

}  // namespace

bool has_pdf_header(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5];
  in.read(head, sizeof head);
  return in.gcount() == 5 && std::string_view(head, 5) == "%PDF-";
}

bool opens_as_pdf(const std::string& path) { return load(path) != nullptr; }

Result<unsigned> rasterise_pdf(const std::string& pdf_path, const std::string& tiff_path,
                               const RasterOptions& options) {
  if (!std::ifstream(pdf_path, std::ios::binary)) return make_error(kPdfUnreadable, "pdf: cannot read the file", pdf_path);
  const auto doc = load(pdf_path);
  if (!doc) return make_error(kPdfDamaged, "pdf: not a PDF document that can be read", pdf_path);
  // Faxing is printing: a document its owner keeps from printing is refused like a locked one.
  if (doc->is_locked() || (doc->is_encrypted() && !doc->has_permission(poppler::perm_print)))
    return make_error(kPdfLocked, "pdf: the document is encrypted", pdf_path);
  const int pages = doc->pages();
  if (pages <= 0) return make_error(kPdfNoPages, "pdf: the document has no pages", pdf_path);

  auto created = Image::create(tiff_path, IMG_TIFF_II);
  if (!created) return make_error(kPdfWriteFailed, "pdf: cannot create the TIFF file", tiff_path);
  Image& out = **created;

  const unsigned fax_yres = options.fine ? kFineYRes : kNormalYRes;
  ImgParams p{};
  p.width = kFaxWidth;
  p.compression = COMP_G4;
  p.color_bits = 1;
  p.fill_order = 1;
  p.x_res = kFaxXRes;
  p.y_res = u16(fax_yres);
  p.res_unit = 2;
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, std::min(kMaxWorkers, unsigned(pages)));
  std::optional<PagePipeline> pipeline;
  try {
    pipeline.emplace(pdf_path, pages, fax_yres, workers);
  } catch (const std::system_error&) {
    return make_error(kPdfOutOfMemory, "pdf: no thread to render the pages");
  }
  for (int i = 0; i < pages; ++i) {
    const Result<RenderedPage> page = pipeline->next();
    if (!page) return page.error();
    if (!out.create_page(p)) return make_error(kPdfWriteFailed, "pdf: cannot write the TIFF file", tiff_path);
    out.write_band(page->rows.data(), kFaxWidth, page->lines);
    if (!out.end_page() || out.write_failed())
      return make_error(kPdfWriteFailed, "pdf: cannot write the TIFF file", tiff_path);
    if (options.progress) options.progress(unsigned(i + 1), unsigned(pages));
  }
  created->reset();  // closing writes the last directory
  return unsigned(pages);
}

}  // namespace brivon::imaging::pdf
