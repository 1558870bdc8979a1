#include "font.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "store.h"

// Where an install puts the default font: relative to the library folder and to the program
// folder (whichever holds this code), and the configured folder itself.
#ifndef BRIVON_FONT_DIR_FROM_LIBDIR
#define BRIVON_FONT_DIR_FROM_LIBDIR ""
#endif
#ifndef BRIVON_FONT_DIR_FROM_BINDIR
#define BRIVON_FONT_DIR_FROM_BINDIR ""
#endif
#ifndef BRIVON_FONT_INSTALL_DIR
#define BRIVON_FONT_INSTALL_DIR ""
#endif

namespace brivon::imaging {
namespace {

constexpr std::array<u8, 4> kSignature{0x1A, 0x47, 0x46, 0x54};
// Far more than any fax font needs; keeps a damaged header from asking for gigabytes.
constexpr size_t kMaxGlyphBytes = size_t(16) << 20;
constexpr size_t kMaxDirectory = 4095;

std::mutex font_dir_mutex;
std::string font_dir;

std::string_view file_name_part(std::string_view name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string join(std::string_view dir, std::string_view file) {
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
  std::string out(dir);
  out += '/';
  out += file;
  return out;
}

// The directory of the file that holds this code: the shared library, or the program. The
// program's own entry has no name (dladdr would give argv[0], which a PATH search leaves bare),
// so its path comes from /proc/self/exe.
std::string code_directory() {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&code_directory), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ==
      0)
    return {};
  std::string path;
  if (map && map->l_name && map->l_name[0]) {
    path = map->l_name;
  } else {
    std::error_code ec;
    path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return {};
  }
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

Result<BitmapFont> read_font(const std::string& path) {
  auto store = open_disk_store(path, OpenMode::kRead);
  if (!store) return store.error();
  std::array<u8, kFontHeaderSize> head{};
  if (!(*store)->read_exact(0, head)) return make_error(kErrBadFont, "font: file shorter than its header", path);
  std::vector<u8> file(head.begin(), head.end());
  const u64 size = (*store)->size();
  // Only what the header asks for is read; parse_font() checks it against the file's size.
  const u64 want = std::min<u64>(size, kFontHeaderSize + kMaxGlyphBytes + 1);
  file.resize(size_t(want));
  const size_t got = (*store)->read_at(kFontHeaderSize, std::span(file).subspan(kFontHeaderSize));
  file.resize(kFontHeaderSize + got);
  auto font = parse_font(file);
  if (!font) return make_error(font.error().code, font.error().message, path);
  return font;
}

}  // namespace

Result<BitmapFont> parse_font(std::span<const u8> file) {
  if (file.size() < kFontHeaderSize || !std::equal(kSignature.begin(), kSignature.end(), file.begin()))
    return make_error(kErrBadFont, "font: signature missing");
  BitmapFont f;
  f.first = get_u16le(file, 48);
  f.last = get_u16le(file, 50);
  f.width = get_u16le(file, 52);
  f.height = get_u16le(file, 54);
  if (f.first > f.last) return make_error(kErrBadFont, "font: first character code above the last");
  if (f.width == 0 || f.height == 0 || f.width > kMaxCharWidth || f.height > kMaxCharHeight)
    return make_error(kErrBadFont, "font: character size out of range");
  // Full width: a 16-bit product would wrap and read a short block.
  const size_t block = size_t(f.last - f.first + 1) * f.row_bytes() * f.height;
  if (block > kMaxGlyphBytes) return make_error(kErrBadFont, "font: glyph block too large");
  if (file.size() - kFontHeaderSize < block) return make_error(kErrBadFont, "font: file shorter than its glyph block");
  f.glyphs.assign(file.begin() + kFontHeaderSize, file.begin() + ptrdiff_t(kFontHeaderSize + block));
  if (f.width % 8) {
    const u8 keep = u8(0xFF << (8 - f.width % 8));
    for (size_t i = f.row_bytes() - 1; i < f.glyphs.size(); i += f.row_bytes()) f.glyphs[i] &= keep;
  }
  return f;
}

std::vector<std::string> font_candidates(std::string_view name) {
  if (name.empty()) name = kDefaultFont;
  const std::string_view file = file_name_part(name);
  std::vector<std::string> out;
  if (file.empty()) return out;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    for (;;) {
      const size_t cut = rest.find(':');
      const std::string_view dir = rest.substr(0, cut);
      if (!dir.empty()) out.push_back(join(dir, file));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  {
    std::lock_guard lock(font_dir_mutex);
    if (!font_dir.empty()) out.push_back(join(font_dir, file));
  }
  // The installed place is found from where the code stands, so that a prefix works wherever it
  // is copied; the build puts the font beside the code.
  if (const std::string dir = code_directory(); !dir.empty()) {
    for (std::string_view up : {BRIVON_FONT_DIR_FROM_LIBDIR, BRIVON_FONT_DIR_FROM_BINDIR}) {
      if (up.empty()) continue;
      std::string candidate = std::filesystem::path(join(join(dir, up), file)).lexically_normal().string();
      if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
    }
    out.push_back(join(dir, file));
  }
  if (std::string_view dir = BRIVON_FONT_INSTALL_DIR; !dir.empty()) out.push_back(join(dir, file));
  return out;
}

Result<BitmapFont> load_font(std::string_view name) {
  if (name.empty()) name = kDefaultFont;
  const std::string given(name);
  auto font = read_font(given);
  if (font || font.error().code != kErrOpen) return font;
  for (const std::string& candidate : font_candidates(name)) {
    font = read_font(candidate);
    if (font || font.error().code != kErrOpen) return font;
  }
  return make_error(kErrNoFont, "font: file not found", given);
}

void set_font_directory(const char* dir) {
  std::lock_guard lock(font_dir_mutex);
  font_dir = dir ? std::string(dir).substr(0, kMaxDirectory) : std::string();
}

void draw_glyph(const BitmapFont& font, unsigned code, u8* text_row, unsigned stride, unsigned rows, unsigned x,
                bool half) {
  const u8* g = font.glyph(code);
  const unsigned n = font.row_bytes();
  const unsigned at = x / 8, shift = x % 8;
  for (unsigned r = 0; r < font.height; ++r, g += n) {
    const unsigned row = half ? r / 2 : r;
    if (row >= rows) break;
    u8* out = text_row + size_t(row) * stride;
    for (unsigned i = 0; i < n && at + i < stride; ++i) {
      if (!g[i]) continue;
      out[at + i] |= u8(g[i] >> shift);
      if (shift && at + i + 1 < stride) out[at + i + 1] |= u8(g[i] << (8 - shift));
    }
  }
}

}  // namespace brivon::imaging
