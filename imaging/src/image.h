// The image handle behind the exports: one open file, its container, the selected page and the
// page being written. Results inside; the exports turn them into their numbers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "brivon/imaging/pixkit.h"
#include "container.h"
#include "tags.h"

namespace brivon::imaging {

class Image {
 public:
  static Result<std::unique_ptr<Image>> open(const std::string& path, int file_type, bool writable,
                                             Flavor flavor = Flavor::k32);
  static Result<std::unique_ptr<Image>> create(const std::string& path, int file_type, Flavor flavor = Flavor::k32);
  // The same over bytes in memory (fuzzing, tests); `bytes()` gives them back.
  static Result<std::unique_ptr<Image>> open_memory(std::vector<u8> bytes, int file_type, bool writable,
                                                    Flavor flavor = Flavor::k32);
  // A new file in memory; for MG3 `start` is the start its maker writes.
  static Result<std::unique_ptr<Image>> create_memory(int file_type, Flavor flavor = Flavor::k32,
                                                      std::vector<u8> start = {});

  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  int file_type() const { return file_type_; }
  unsigned page_count() const { return container_ ? container_->page_count() : 0; }
  unsigned current_page() const { return current_page_; }
  unsigned current_line() const { return current_line_; }
  bool selected() const { return selected_; }
  const ImgParams& params() const { return params_; }
  bool writable() const { return store_->writable(); }

  // true: the page exists and has lines; false: it exists but ImgSelectPage gives 0 (no lines, or
  // a depth that is not read). Errors: no such page, or a damaged page header.
  Result<bool> select_page(unsigned page);
  // Lines of the selected page (bytes for raw files), into `buffer` at the band stride.
  unsigned read_band(u8* buffer, unsigned max_lines);
  unsigned write_band(const u8* buffer, unsigned band_width, unsigned lines);
  Status create_page(const ImgParams& params);
  Status end_page();
  void set_length(unsigned lines);
  // The option bits of the current page, for the whole-file operations that read with
  // IMGF_LINE_PAIRS, IMGF_INVERT or IMGF_WORD_ROWS.
  void set_flags(u16 flags) { params_.flags = flags; }

  // What the tool reports beyond the exports.
  bool page_readable() const { return source_ != nullptr || file_type_ == IMG_RAW; }
  const char* why_unreadable() const { return why_unreadable_; }
  bool page_cut_short() const { return cut_short_; }  // the data ended before the line count
  // The selected page's coded bytes when they are one T.6 stream of a known line count, most
  // significant bit first (pages of fill order 2 are bit-reversed on the way); else nullopt.
  // `black_is_zero`: the coded black runs are the page's white.
  std::optional<std::vector<u8>> coded_g4(bool& black_is_zero) const;
  bool writing() const { return sink_ != nullptr; }
  bool write_failed() const { return !store_->write_ok(); }
  u64 raw_size() const { return raw_size_; }

  unsigned tag_count() const { return tags_.count(); }
  bool create_tag(ImgTag& tag);
  bool delete_tag(u32 id);
  bool get_tag(u32 id, ImgTag& out) const;
  bool set_tag(u32 id, const ImgTag& tag);
  bool enum_tags(i32 selector, bool continue_enum, ImgTag& out);

  std::vector<u8> bytes() const;

  // The page bits ImgCreateBitmap keeps between calls (1 = black, rows `stride` bytes apart);
  // released when another page is selected or a page is created.
  struct PageBits {
    unsigned page = 0;
    unsigned width = 0;
    unsigned lines = 0;
    unsigned stride = 0;
    std::vector<u8> bits;
  };
  std::unique_ptr<PageBits>& cached_page_bits() { return cached_bits_; }

 private:
  Image(std::unique_ptr<Store> store, int file_type);
  static Result<std::unique_ptr<Image>> open_store(std::unique_ptr<Store> store, int file_type, Flavor flavor);
  static Result<std::unique_ptr<Image>> create_store(std::unique_ptr<Store> store, int file_type, Flavor flavor);
  bool next_line(u8* line);
  void write_line(const u8* line);

  std::unique_ptr<Store> store_;
  int file_type_;
  std::unique_ptr<Container> container_;
  TagArea tags_;

  ImgParams params_{};
  unsigned current_page_ = 0;
  bool selected_ = false;
  unsigned current_line_ = 0;
  bool length_known_ = true;
  bool page_over_ = false;
  bool cut_short_ = false;
  std::unique_ptr<LineSource> source_;
  const char* why_unreadable_ = nullptr;
  std::optional<CodedG4> coded_g4_;
  std::unique_ptr<LineSink> sink_;

  std::unique_ptr<PageBits> cached_bits_;

  u64 raw_size_ = 0;
  u64 raw_at_ = 0;

  std::array<u8, kMaxLineBytes + 2> scratch_{};
  std::array<u8, kMaxLineBytes + 2> line_{};
};

}  // namespace brivon::imaging
