// The exports of pixkit32.
#include "api.h"
#include "brivon/imaging/pixkit.h"

using brivon::imaging::Flavor;
namespace api = brivon::imaging::api;

extern "C" {

// Arguments go to the shared body as they came, null pointers and negative numbers included, so
// any checking has to happen there. What this layer adds is the flavor, which must stay k32 in
// each call here that takes one.
ImgFile* ImgOpenFile(const char* path, int file_type, int writable) {
  return api::open_file(path, file_type, writable, Flavor::k32);
}
ImgFile* ImgCreateFile(const char* path, int file_type) { return api::create_file(path, file_type, Flavor::k32); }
void ImgCloseFile(ImgFile* img) { api::close_file(img); }
// The status comes back at full int width, where IMGCREATEPAGE cuts it to 16 bits.
int ImgCreatePage(ImgFile* img, const ImgParams* params) { return api::create_page(img, params); }
int ImgEndPage(ImgFile* img) { return api::end_page(img); }
// The page is signed here: -1 reaches the shared body as -1, while IMGSELECTPAGE would deliver
// 65535. The body therefore has to cope with both.
int ImgSelectPage(ImgFile* img, int page) { return api::select_page(img, page); }
int ImgQueryParams(ImgFile* img, int page, ImgParams* out) { return api::query_params(img, page, out); }
// A negative max_lines also reaches the shared body unchanged, which the 16-bit export cannot
// produce.
int ImgReadBand(ImgFile* img, unsigned char* buffer, int max_lines) { return api::read_band(img, buffer, max_lines); }
int ImgWriteBand(ImgFile* img, const unsigned char* buffer, int band_width, int lines) {
  return api::write_band(img, buffer, band_width, lines);
}
int ImgDetectFileType(const char* path) { return api::detect_file_type(path, Flavor::k32); }

// Sizes are returned whole: a width of 70000 stays 70000 here, but reads as 4464 through
// IMGGETWIDTH.
int ImgGetWidth(ImgFile* img) { return api::get_width(img); }
int ImgGetLength(ImgFile* img) { return api::get_length(img); }
int ImgSetLength(ImgFile* img, int lines) { return api::set_length(img, lines); }
int ImgGetComp(ImgFile* img) { return api::get_comp(img); }
int ImgGetColorBits(ImgFile* img) { return api::get_color_bits(img); }
int ImgGetPageCount(ImgFile* img) { return api::get_page_count(img); }
int ImgGetCurrentPage(ImgFile* img) { return api::get_current_page(img); }
int ImgGetFileType(ImgFile* img) { return api::get_file_type(img); }
int ImgGetTagCount(ImgFile* img) { return api::get_tag_count(img); }
uint32_t ImgGetVersion(void) { return IMG_VERSION; }

int ImgCreateTag(ImgFile* img, ImgTag* tag) { return api::create_tag(img, tag); }
int ImgDeleteTag(ImgFile* img, uint32_t id) { return api::delete_tag(img, id); }
int ImgGetTag(ImgFile* img, uint32_t id, ImgTag* out) { return api::get_tag(img, id, out); }
int ImgSetTag(ImgFile* img, uint32_t id, const ImgTag* tag) { return api::set_tag(img, id, tag); }
// The selector has the same 32-bit type in both sets of exports, so selector values carry over
// between them; only the width of continue_enum differs.
int ImgEnumTags(ImgFile* img, int32_t selector, int continue_enum, ImgTag* out) {
  return api::enum_tags(img, selector, continue_enum, out);
}

void ImgSetFontPath(const char* directory) { api::set_font_path(directory); }
int ImgConvertFile(const char* dst_path, const char* text_path, int file_type, const ImgParams* params,
                   ImgProgressProc callback) {
  return api::convert_file(dst_path, text_path, file_type, params, callback, Flavor::k32);
}
// The caller's out_length goes straight to the shared body, with no local in between as in
// IMGCONVERTLINE. Nothing is preset to 0 here, so the variable changes only if the body writes it.
int ImgConvertLine(const char* text, const ImgParams* params, unsigned char* out, int capacity, int* out_length) {
  return api::convert_line(text, params, out, capacity, out_length);
}


int ImgCopyFile(const char* dst_path, const char* src_path, int file_type, const ImgParams* params,
                ImgProgressProc callback) {
  return api::copy_file(dst_path, src_path, file_type, params, callback, Flavor::k32);
}
void ImgStretchBlt(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src, int src_width,
                   int src_height, int mode) {
  api::stretch_blt(dst, dst_width, dst_height, src, src_width, src_height, mode);
}
// The final pointer is unnamed and ignored. The stamp info is handed on as a pointer, without a
// copy made here, so it must stay valid for the whole call.
int ImgRenderFile(const char* dst_path, const char* src_path, int file_type, const ImgParams* params,
                  const ImgStampInfo* info, void*) {
  return api::render_file(dst_path, src_path, file_type, params, info, Flavor::k32);
}


// As in IMGCREATEBITMAP, the two unnamed numbers are dropped and the orientation is passed on in
// their place.
ImgBitmap* ImgCreateBitmap(ImgFile* img, const ImgRect* rect, uint32_t mode, int32_t, int32_t, int orientation,
                           ImgBitmapInfo* info) {
  return api::create_bitmap(img, rect, mode, orientation, info);
}
// The status pointer is passed directly because its type already matches the shared body's int.
ImgBitmap* ImgRotateBitmap(ImgBitmap* bitmap, int current, int wanted, int* status) {
  return api::rotate_bitmap(bitmap, current, wanted, status);
}
// The second argument is accepted but has no effect on the filtering.
int ImgFilterBitmap(ImgBitmap* bitmap, int) { return api::filter_bitmap(bitmap); }
int ImgSaveBitmap(ImgBitmap* bitmap, int, const char* path, int file_type, ImgParams* params) {
  return api::save_bitmap(bitmap, path, file_type, params, Flavor::k32);
}
ImgBitmap* ImgBitmapCreate(const ImgBitmapInfo* info) { return api::bitmap_create(info); }
int ImgBitmapDescribe(const ImgBitmap* bitmap, ImgBitmapInfo* out) { return api::bitmap_describe(bitmap, out); }
// long is 64 bits wide on 64-bit Linux, so large counts survive here that the 16-bit set's int32_t
// could not hold. A change to the shared body's count type affects both sets.
long ImgBitmapGetBits(const ImgBitmap* bitmap, long count, void* out) {
  return api::bitmap_get_bits(bitmap, count, out);
}
long ImgBitmapSetBits(ImgBitmap* bitmap, long count, const void* in) { return api::bitmap_set_bits(bitmap, count, in); }
void ImgBitmapDestroy(ImgBitmap* bitmap) { api::bitmap_destroy(bitmap); }

}  // extern "C"
