// Document types the server accepts, and telling which one a local file is.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/records/jobs.h"  // the wire codes (kTypeText ...)

namespace brivon::scheduling {

struct DocumentType {
  u16 code;
  const char* name;  // as the file list shows it (string 61, in this order)
};

inline constexpr std::array<DocumentType, 11> kDocumentTypes{{
    {kTypeText, "ASCII Text"},
    {kTypeGif, "Compuserve (GIF)"},
    {kTypePcl4, "HPPCL 4"},
    {kTypePcl5, "HPPCL 5"},
    {kTypeDcx, "Intel (DCX)"},
    {kTypeMg3, "Microsoft MG3"},
    {kTypePcx, "Paintbrush (PCX)"},
    {kTypePostscript1, "Postscript Level I"},
    {kTypePostscript2, "Postscript Level II"},
    {kTypeTiff, "TIFF (G3/G4)"},
    {kTypeBmp, "Windows BMP"},
}};

inline constexpr u16 kTypeUnsupported = 0xFFFF;
// Ours (SCHED_TYPE_PDF): converted to a TIFF before upload; not in the server's name list.
inline constexpr u16 kTypePdf = 900;

// Index in kDocumentTypes; 0 (the first name) for a code not in the table.
size_t document_type_index(u16 code);
std::string_view document_type_name(u16 code);
// Printer languages, which the dialog always sends in high resolution.
bool is_printer_language(u16 code);

// Standard fax page width in pixels; images of another width can be scaled to it.
inline constexpr int kStandardPageWidth = 1728;

// What the image library tells about a file.
struct ImageProbe {
  bool opened = false;
  bool page_selected = false;  // page 0
  int width = 0;
  int color_bits = 0;
  int file_type = 0;  // container code of the image library
};
using ImageProber = ImageProbe (*)(const char* path);
// Through the image library (ImgOpenFile, ImgSelectPage, ImgGetWidth, ImgGetColorBits, ImgGetFileType).
ImageProbe probe_image(const char* path);

enum class Refusal {
  None,
  Color,          // an image with more than one bit per pixel that is not a BMP file
  NotIdentified,  // not a kind of document the server takes (or not readable)
  Empty,          // a file of no bytes
  Damaged,        // its first bytes name an image container that the image library cannot read
};

struct Detection {
  u16 type = kTypeUnsupported;
  Refusal refusal = Refusal::NotIdentified;
  bool scalable = false;  // an image not kStandardPageWidth pixels wide
  bool supported() const { return type != kTypeUnsupported; }
};

// Image first, then program and help files (refused), PDF (by its header), printer languages,
// PostScript, plain text; last, any other file poppler opens is PDF too.
Detection detect_document_type(const std::string& path, ImageProber prober = probe_image);

}  // namespace brivon::scheduling
