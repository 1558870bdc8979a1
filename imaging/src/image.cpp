/*
 * Opens or creates a page file over a Store, picks the Container for its type and moves lines
 * between the container's pages and the caller's bands. For reading, select_page() takes a
 * LineSource from the container and read_band() pulls lines through next_line(). For writing,
 * create_page() takes a LineSink, write_band() feeds it through write_line() and end_page()
 * completes it. Both directions count in current_line_ and take their options from params_. Raw
 * files have no container: their bands are plain bytes at raw_at_, which reads and writes share.
 */
#include "image.h"

#include <algorithm>
#include <cstring>

#include "fax_lines.h"
#include "pcx.h"

namespace brivon::imaging {

Image::Image(std::unique_ptr<Store> store, int file_type) : store_(std::move(store)), file_type_(file_type) {}

Image::~Image() = default;

Result<std::unique_ptr<Image>> Image::open(const std::string& path, int file_type, bool writable, Flavor flavor) {
  auto store = open_disk_store(path, writable ? OpenMode::kReadWrite : OpenMode::kRead);
  if (!store) return store.error();
  return open_store(std::move(*store), file_type, flavor);
}

Result<std::unique_ptr<Image>> Image::open_memory(std::vector<u8> bytes, int file_type, bool writable, Flavor flavor) {
  return open_store(make_memory_store(std::move(bytes), writable), file_type, flavor);
}

// The container is built on *store before the Image owns it. Moving the unique_ptr leaves the
// Store object where it is, so the reference a container keeps stays valid.
Result<std::unique_ptr<Image>> Image::open_store(std::unique_ptr<Store> store, int file_type, Flavor flavor) {
  if (file_type == IMG_NONE) {
    file_type = detect_file_type(*store, flavor);
    if (file_type == IMG_NONE) return make_error(kErrUnsupported, "not an image file of a known kind");
  }
  Result<std::unique_ptr<Container>> c = make_error(kErrParam, "unknown file type code");
  switch (file_type) {
    case IMG_TIFF_II:
    case IMG_TIFF_MM: {
      c = open_tiff(*store, flavor);
      std::array<u8, 1> mark{};
      // The file's own first byte decides the byte order: a file passed as IMG_TIFF_II that starts
      // with 'M' is reported as IMG_TIFF_MM.
      if (c && store->read_exact(0, mark)) file_type = mark[0] == 'M' ? IMG_TIFF_MM : IMG_TIFF_II;
      break;
    }
    case IMG_DCX: c = open_dcx(*store); break;
    case IMG_PCX: c = open_pcx(*store); break;
    case IMG_MG3: c = open_mg3(*store, false); break;
    case IMG_BMP: c = open_bmp(*store); break;
    case IMG_RAW: {
      std::unique_ptr<Image> img(new Image(std::move(store), file_type));
      // Taken once at opening; write_band() does not raise it. The null container_ is how the
      // other methods recognise a file without pages.
      img->raw_size_ = img->store_->size();
      return img;
    }
    default: break;
  }
  if (!c) return c.error();
  std::unique_ptr<Image> img(new Image(std::move(store), file_type));
  img->container_ = std::move(*c);
  img->params_ = img->container_->initial_params();
  // A legacy block from the container wins; only without one is a tag area looked for, starting at
  // the end of the page data.
  if (auto legacy = img->container_->legacy_block())
    img->tags_ = TagArea::legacy(*legacy);
  else if (img->container_->carries_tags())
    img->tags_ = TagArea::find(*img->store_, img->container_->data_end());
  return img;
}

namespace {

bool writes_files_of(int file_type) {
  switch (file_type) {
    case IMG_TIFF_II: case IMG_TIFF_MM: case IMG_DCX: case IMG_PCX: case IMG_MG3: case IMG_RAW: return true;
    default: return false;
  }
}

}  // namespace

Result<std::unique_ptr<Image>> Image::create(const std::string& path, int file_type, Flavor flavor) {
  if (!writes_files_of(file_type)) return make_error(kErrParam, "files of this type are not written");
  // MG3 files are prepared by the caller and only extended.
  auto store = open_disk_store(path, file_type == IMG_MG3 ? OpenMode::kReadWrite : OpenMode::kCreate);
  if (!store) return store.error();
  return create_store(std::move(*store), file_type, flavor);
}

Result<std::unique_ptr<Image>> Image::create_memory(int file_type, Flavor flavor, std::vector<u8> start) {
  if (!writes_files_of(file_type)) return make_error(kErrParam, "files of this type are not written");
  return create_store(make_memory_store(std::move(start), true), file_type, flavor);
}

Result<std::unique_ptr<Image>> Image::create_store(std::unique_ptr<Store> store, int file_type, Flavor flavor) {
  Result<std::unique_ptr<Container>> c = make_error(kErrParam, "unknown file type code");
  switch (file_type) {
    case IMG_TIFF_II: c = create_tiff(*store, false, flavor); break;
    case IMG_TIFF_MM: c = create_tiff(*store, true, flavor); break;
    case IMG_DCX: c = create_dcx(*store); break;
    case IMG_PCX: c = create_pcx(*store); break;
    case IMG_MG3: c = open_mg3(*store, true); break;
    // Both callers let only types of writes_files_of() through, so this case is IMG_RAW, again
    // without a container.
    default: return std::unique_ptr<Image>(new Image(std::move(store), file_type));
  }
  if (!c) return c.error();
  std::unique_ptr<Image> img(new Image(std::move(store), file_type));
  img->container_ = std::move(*c);
  return img;
}

// The old selection is dropped before the container is asked, so after an error nothing is
// selected and read_band() gives 0. A result of false still leaves the page selected, with its
// params and why_unreadable() to be queried.
Result<bool> Image::select_page(unsigned page) {
  if (!container_) return make_error(kErrState, "raw files have no pages");
  if (sink_) return make_error(kErrState, "a page is being written");
  // These types hold one page, so any page number selects it: page 5 of a PCX file reads page 0.
  if ((file_type_ == IMG_PCX || file_type_ == IMG_BMP) && page_count() > 0) page = 0;
  if (page >= page_count()) return make_error(kErrParam, "no such page");
  if (cached_bits_ && cached_bits_->page != page) cached_bits_.reset();
  params_ = ImgParams{};
  selected_ = false;
  source_.reset();
  why_unreadable_ = nullptr;
  coded_g4_.reset();
  auto s = container_->select(page);
  if (!s) return s.error();
  params_ = s->params;
  current_page_ = page;
  selected_ = true;
  current_line_ = 0;
  length_known_ = s->length_known;
  page_over_ = false;
  cut_short_ = false;
  source_ = std::move(s->source);
  why_unreadable_ = s->why_unreadable;
  coded_g4_ = s->coded_g4;
  // With a known length the line count decides; otherwise the container says whether there is
  // data, as MG3 does from its byte count.
  return s->selectable && (length_known_ ? params_.length > 0 : s->has_lines);
}

// Needs a source; read_band() checks that first. A page of unknown length runs until its data
// ends, at most kMaxLines lines, unless set_length() has given a count.
bool Image::next_line(u8* line) {
  const unsigned limit = length_known_ || params_.length != 0 ? params_.length : kMaxLines;
  if (current_line_ >= limit) return false;
  if (!source_->next(line)) {
    page_over_ = true;
    // Running out of data is the normal end of a page of unknown length, and a defect only where
    // the header promised more lines.
    cut_short_ = length_known_;
    return false;
  }
  ++current_line_;
  return true;
}

unsigned Image::read_band(u8* buffer, unsigned max_lines) {
  if (file_type_ == IMG_RAW) {
    // For raw files max_lines is a number of bytes.
    const size_t got = store_->read_at(raw_at_, std::span(buffer, max_lines));
    raw_at_ += got;
    return unsigned(got);
  }
  if (!selected_ || !source_ || page_over_) return 0;
  const unsigned n = line_bytes(params_.width);
  // Word rows get a pad byte when the line size is odd: lines of 215 bytes lie 216 apart. The
  // buffer must hold max_lines such rows.
  const unsigned stride = n + ((params_.flags & IMGF_WORD_ROWS) && n % 2 ? 1 : 0);
  unsigned done = 0;
  for (; done < max_lines; ++done) {
    u8* out = buffer + size_t(done) * stride;
    // Clearing the whole stride sets the pad byte to 0. The row behind the last delivered line is
    // cleared too when the page ends early.
    std::memset(out, 0, stride);
    if (!next_line(out)) break;
    // Two file lines are ORed into one band line, so a dot in either survives and current_line_
    // advances by 2. An odd last line is delivered alone.
    if (params_.flags & IMGF_LINE_PAIRS) {
      std::fill(scratch_.begin(), scratch_.end(), 0);
      if (next_line(scratch_.data()))
        for (unsigned i = 0; i < n; ++i) out[i] |= scratch_[i];
    }
    // Done after merging, because the OR has to work on the stored polarity. The pad byte is left
    // 0.
    if (params_.flags & IMGF_INVERT)
      for (unsigned i = 0; i < n; ++i) out[i] = u8(~out[i]);
  }
  return done;
}

void Image::write_line(const u8* line) {
  if (current_line_ >= kMaxLines) return;  // line counts are 16-bit: the rest is dropped
  sink_->put(line);
  ++current_line_;
}

// The result is `lines` on every path, also with no page open, so it does not report failure;
// write_failed() does.
unsigned Image::write_band(const u8* buffer, unsigned band_width, unsigned lines) {
  if (file_type_ == IMG_RAW) {
    store_->write_at(raw_at_, std::span(buffer, lines));
    raw_at_ += lines;
    return lines;
  }
  if (!sink_) return lines;
  const unsigned width = params_.width;
  const unsigned bw = band_width ? band_width : width;
  const unsigned band_bytes = line_bytes(bw);
  const unsigned page_bytes = line_bytes(width);
  // A band 1001 pixels wide on a 1728 pixel page keeps 126 bytes, clears the other 90, and the
  // mask 0x80 leaves one pixel in the last kept byte.
  const unsigned keep_bits = std::min(bw, width);
  const unsigned keep = line_bytes(keep_bits);
  const bool invert = params_.flags & IMGF_INVERT;
  u8* line = line_.data();
  for (unsigned l = 0; l < lines; ++l) {
    const u8* in = buffer + size_t(l) * band_bytes;
    std::memcpy(line, in, keep);
    std::memset(line + keep, 0, page_bytes - keep);
    // Only kept bytes are inverted, and before the mask below, so the padding stays 0, which is
    // white.
    if (invert)
      for (unsigned i = 0; i < keep; ++i) line[i] = u8(~line[i]);
    // Narrow bands are padded with white, wide ones cut.
    if (keep_bits % 8) line_[keep - 1] &= u8(0xFF << (8 - keep_bits % 8));
    write_line(line_.data());
    // The counterpart of the merging in read_band(): each band line fills two page lines, and both
    // count.
    if (params_.flags & IMGF_LINE_PAIRS) write_line(line_.data());
  }
  return lines;
}

Status Image::create_page(const ImgParams& p) {
  if (!container_) return make_error(kErrState, "raw files have no pages");
  if (!store_->writable()) return make_error(kErrState, "the file is open for reading only");
  // The limit also keeps every line within the fixed-size line_ and scratch_.
  if (p.width == 0 || p.width > kMaxWidth) return make_error(kErrParam, "page width must be 1 to 2560");
  // A page never ended loses its data, as when the file is closed.
  sink_.reset();
  cached_bits_.reset();
  auto s = container_->create_page(p);
  if (!s) return s.error();
  sink_ = std::move(*s);
  params_ = p;
  // The container has already added the new page to its count, so it is the last one.
  current_page_ = page_count() - 1;
  current_line_ = 0;
  // A page being written cannot be read; it needs select_page() after end_page().
  selected_ = false;
  source_.reset();
  return {};
}

Status Image::end_page() {
  if (!sink_) return make_error(kErrState, "no page is being written");
  if (params_.flags & IMGF_FULL_PAGE) {
    // Pages are filled up to 1070 lines at a y_res of 100 or less, else to 2140; longer pages are
    // not cut. Both targets lie below kMaxLines, where write_line() stops counting, so the loop
    // ends.
    const unsigned target = params_.y_res <= 100 ? 1070 : 2140;
    std::fill(scratch_.begin(), scratch_.end(), 0);  // white, whatever IMGF_INVERT says
    while (current_line_ < target) {
      write_line(scratch_.data());
      if (params_.flags & IMGF_LINE_PAIRS) write_line(scratch_.data());
    }
  }
  // The line count is known only now; PcxSink, for example, writes its header again with it.
  sink_->finish(current_line_);
  sink_.reset();
  params_.length = u16(current_line_);
  return {};
}

void Image::set_length(unsigned lines) {
  params_.length = u16(lines);
  // While writing, this moves the count that the padding in end_page() starts from and that
  // finish() receives.
  if (sink_) current_line_ = std::min(lines, kMaxLines);
}

bool Image::create_tag(ImgTag& tag) {
  // Tags are changed only between pages, not while a sink is open; reading them is allowed at any
  // time.
  if (!container_ || !container_->carries_tags() || sink_) return false;
  return tags_.create(*store_, tag);
}

bool Image::delete_tag(u32 id) {
  if (!container_ || sink_) return false;
  return tags_.remove(*store_, id);
}

bool Image::get_tag(u32 id, ImgTag& out) const { return container_ && tags_.get(*store_, id, out); }

bool Image::set_tag(u32 id, const ImgTag& tag) {
  if (!container_ || sink_) return false;
  return tags_.set(*store_, id, tag);
}

bool Image::enum_tags(i32 selector, bool continue_enum, ImgTag& out) {
  return container_ && tags_.next(*store_, selector, continue_enum, out);
}

std::optional<std::vector<u8>> Image::coded_g4(bool& black_is_zero) const {
  if (!selected_ || !coded_g4_ || params_.length == 0) return std::nullopt;
  std::vector<u8> data(size_t(coded_g4_->bytes));
  // Shrinks to what was read, so a file that ends inside the strip gives the shorter data.
  data.resize(store_->read_at(coded_g4_->at, data));
  if (coded_g4_->fill_order == 2)
    for (u8& b : data) b = reverse_bits(b);
  black_is_zero = coded_g4_->black_is_zero;
  return data;
}

std::vector<u8> Image::bytes() const {
  std::vector<u8> out(size_t(store_->size()));
  out.resize(store_->read_at(0, out));
  return out;
}

}  // namespace brivon::imaging
