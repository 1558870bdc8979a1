/*
 * Runs libtiff over TIFF files held in a byte vector, through client callbacks that move a
 * position in a File. To decode a raw strip, wrap_strip first writes it into a one-strip file with
 * tags from CodecParams, and TiffStripReader reopens that file for reading. Encoding goes the
 * other way: a file is written, reopened, and its raw strip lifted out. The warning and error
 * handlers belong to the whole process and are cleared by open(), which decides when the strict
 * decode can install its own.
 */
#include "tiff_memory.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace brivon::imaging::codec::testing {
namespace {

using File = TiffStripReader::File;

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t n) {
  File& f = *static_cast<File*>(h);
  // The inner min keeps the subtraction from wrapping when a seek has left pos past the end; such
  // a read gives 0 bytes.
  const size_t take = std::min(size_t(n), f.data.size() - std::min(f.pos, f.data.size()));
  if (take) std::memcpy(buf, f.data.data() + f.pos, take);
  f.pos += take;
  return tmsize_t(take);
}
tmsize_t write_proc(thandle_t h, void* buf, tmsize_t n) {
  File& f = *static_cast<File*>(h);
  // Grows only when the write passes the end; a gap left by an earlier seek is filled with zeros
  // by resize.
  if (f.pos + size_t(n) > f.data.size()) f.data.resize(f.pos + size_t(n));
  std::memcpy(f.data.data() + f.pos, buf, size_t(n));
  f.pos += size_t(n);
  return n;
}
toff_t seek_proc(thandle_t h, toff_t off, int whence) {
  File& f = *static_cast<File*>(h);
  const size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : f.data.size();
  // A negative offset arrives as a huge unsigned value, and the addition wraps round to the right
  // position.
  f.pos = base + size_t(off);
  return toff_t(f.pos);
}
// The File belongs to the caller, so its data can still be used after TIFFClose.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return toff_t(static_cast<File*>(h)->data.size()); }
int map_proc(thandle_t h, void** base, toff_t* size) {
  File& f = *static_cast<File*>(h);
  *base = f.data.data();
  *size = toff_t(f.data.size());
  return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

thread_local unsigned t_warnings = 0;
void count_warning(const char*, const char*, va_list) { ++t_warnings; }

// libtiff keeps the address of f, so f must stay in place until TIFFClose. With both handlers off,
// failures show only in return values.
TIFF* open(File& f, const char* mode) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  f.pos = 0;
  return TIFFClientOpen("memory", mode, &f, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc,
                        unmap_proc);
}

void set_fields(TIFF* tif, const CodecParams& p, unsigned lines) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, lines);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, p.fill_order == 2 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  // One strip holds all lines, which is why the other functions address strip 0 alone.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, lines);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  switch (p.scheme) {
    case Scheme::kMH:
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
      break;
    case Scheme::kG4:
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
      break;
    default: {
      // Compression comes before the options: libtiff knows the Group 3 options tag only once this
      // codec is set.
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
      unsigned opts = p.eol_align ? GROUP3OPT_FILLBITS : 0;
      if (p.scheme != Scheme::kG3) opts |= GROUP3OPT_2DENCODING;
      TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, opts);
    }
  }
}

// A TIFF file holding `strip` as its one strip.
File wrap_strip(const CodecParams& p, std::span<const u8> strip, unsigned lines) {
  File f;
  if (TIFF* tif = open(f, "w")) {
    set_fields(tif, p, lines);
    TIFFWriteRawStrip(tif, 0, const_cast<u8*>(strip.data()), tmsize_t(strip.size()));
    TIFFClose(tif);
  }
  // The handle is closed by now, so moving f leaves libtiff no stale pointer. If open failed, f is
  // empty and the reader's own open fails in turn.
  return f;
}

}  // namespace

std::vector<u8> libtiff_write_pages(const CodecParams& p, std::span<const std::span<const u8>> pages, unsigned lines) {
  File f;
  TIFF* tif = open(f, "w");
  if (!tif) return {};
  for (const std::span<const u8> bits : pages) {
    set_fields(tif, p, lines);
    // The size comes from width and lines, not from the span: at width 1728 each entry must hold
    // 216 * lines bytes.
    TIFFWriteEncodedStrip(tif, 0, const_cast<u8*>(bits.data()), tmsize_t((p.width + 7) / 8 * lines));
    if (pages.size() > 1) TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return std::move(f.data);
}

std::vector<u8> libtiff_write_file(const CodecParams& p, std::span<const u8> bits, unsigned lines) {
  return libtiff_write_pages(p, std::span(&bits, 1), lines);
}

std::vector<u8> libtiff_encode(const CodecParams& p, std::span<const u8> bits, unsigned lines) {
  File f;
  f.data = libtiff_write_file(p, bits, lines);
  std::vector<u8> raw;
  // The "m" turns memory mapping off, so reads go through read_proc.
  TIFF* tif = open(f, "rm");
  if (!tif) return {};
  toff_t* sizes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes) {
    raw.resize(size_t(sizes[0]));
    if (TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size())) < 0) raw.clear();
  }
  TIFFClose(tif);
  return raw;
}

std::optional<std::vector<u8>> libtiff_decode(const CodecParams& p, std::span<const u8> strip, unsigned lines) {
  TiffStripReader reader(p, strip, lines);
  std::vector<u8> bits(size_t(p.width + 7) / 8 * lines);
  if (!reader.decode(bits)) return std::nullopt;
  return bits;
}

std::optional<std::vector<u8>> libtiff_decode_strict(const CodecParams& p, std::span<const u8> strip,
                                                    unsigned lines) {
  TiffStripReader reader(p, strip, lines);
  std::vector<u8> bits(size_t(p.width + 7) / 8 * lines);
  t_warnings = 0;
  // Installed only after the reader is built, because open() resets the handler; warnings given
  // while opening are therefore not counted.
  TIFFSetWarningHandler(count_warning);
  const bool ok = reader.decode(bits);
  TIFFSetWarningHandler(nullptr);
  if (!ok || t_warnings) return std::nullopt;
  return bits;
}

TiffStripReader::TiffStripReader(const CodecParams& p, std::span<const u8> strip, unsigned lines)
    : file_(wrap_strip(p, strip, lines)) {
  tif_ = open(file_, "rm");
}

TiffStripReader::~TiffStripReader() {
  // Runs before file_ is destroyed, so libtiff closes while its File still exists.
  if (tif_) TIFFClose(tif_);
}

bool TiffStripReader::decode(std::span<u8> bits) {
  if (!tif_) return false;
  // Only a full count is success, so a span larger than the strip also gives false.
  return TIFFReadEncodedStrip(tif_, 0, bits.data(), tmsize_t(bits.size())) == tmsize_t(bits.size());
}

}  // namespace brivon::imaging::codec::testing
