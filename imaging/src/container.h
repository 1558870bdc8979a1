// What the page model asks of each container: an index of pages, one line source per selected
// page, one line sink per page being written.
#pragma once

#include <memory>
#include <optional>

#include "brivon/base/bytes.h"
#include "brivon/imaging/pixkit.h"
#include "errors.h"
#include "store.h"

namespace brivon::imaging {

// The two builds of the library differ only in these points.
enum class Flavor { k32, k16 };

constexpr const char* kSoftware32 = "PIXKIT32 V1.20.007";
constexpr const char* kSoftware16 = "PIXKIT16 V1.20.007";
constexpr const char* software_text(Flavor f) { return f == Flavor::k16 ? kSoftware16 : kSoftware32; }

constexpr unsigned kMaxWidth = 2560;
constexpr unsigned kMaxLineBytes = kMaxWidth / 8;
constexpr unsigned kMaxLines = 0xFFFF;  // line counts are 16-bit

constexpr unsigned line_bytes(unsigned width) { return (width + 7) / 8; }

// Lines of the selected page, top first, in the band convention (1 = black, bits past the width 0).
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Writes line_bytes(width) bytes. false: the page ends here (its data is used up or damaged).
  virtual bool next(u8* line) = 0;
};

// Lines of the page being written, each line_bytes(width) bytes with bits past the width 0.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void put(const u8* line) = 0;
  // Finishes the coded data and completes the page's headers with the line count.
  virtual void finish(unsigned lines) = 0;
};

// A page's coded data when it is one T.6 stream that a writer can take unchanged.
struct CodedG4 {
  u64 at = 0;
  u64 bytes = 0;
  int fill_order = 1;         // 2: least significant bit first
  bool black_is_zero = false; // PhotometricInterpretation 1: the coded black runs are white
};

struct SelectedPage {
  ImgParams params{};
  // False for MG3 pages: their headers carry no line count, reading ends with the data.
  bool length_known = true;
  // MG3: the page has coded data (N above 0).
  bool has_lines = true;
  // False when ImgSelectPage gives 0 although the header was read (16- and 24-bit BMP).
  bool selectable = true;
  // Null when the page's lines cannot be read (a coding or depth this library does not decode);
  // `why_unreadable` then says why.
  std::unique_ptr<LineSource> source;
  const char* why_unreadable = nullptr;
  // Set for G4 pages of one strip with a known line count.
  std::optional<CodedG4> coded_g4;
};

// The legacy annotation block of a TIFF file's first IFD, checked at open.
struct LegacyBlock {
  u64 entries_at = 0;  // first entry head
  unsigned count = 0;
};

class Container {
 public:
  virtual ~Container() = default;
  virtual unsigned page_count() const = 0;
  // Image data and headers end here; a tag area starting before it is not believed.
  virtual u64 data_end() const = 0;
  virtual bool carries_tags() const { return true; }
  virtual std::optional<LegacyBlock> legacy_block() const { return std::nullopt; }
  // Parameters before any page is selected.
  virtual ImgParams initial_params() const { return ImgParams{}; }
  // `page` is below page_count() (PCX and BMP ignore it).
  virtual Result<SelectedPage> select(unsigned page) = 0;
  // Writes the new page's headers and counts the page. Refusals carry kErrParam or kErrState.
  virtual Result<std::unique_ptr<LineSink>> create_page(const ImgParams& params) = 0;
};

// Per container: open (check and index an existing file) and create (write the file header).
Result<std::unique_ptr<Container>> open_tiff(Store& store, Flavor flavor);
Result<std::unique_ptr<Container>> create_tiff(Store& store, bool big_endian, Flavor flavor);
Result<std::unique_ptr<Container>> open_dcx(Store& store);
Result<std::unique_ptr<Container>> create_dcx(Store& store);
Result<std::unique_ptr<Container>> open_pcx(Store& store);
Result<std::unique_ptr<Container>> create_pcx(Store& store);
// MG3 files are only extended: `for_append` indexes what is there when it can and never fails on
// a file that has no page yet.
Result<std::unique_ptr<Container>> open_mg3(Store& store, bool for_append);
Result<std::unique_ptr<Container>> open_bmp(Store& store);

// The file type by the first bytes, in the fixed order of tests; 0 when nothing matches.
int detect_file_type(const Store& store, Flavor flavor);

}  // namespace brivon::imaging
