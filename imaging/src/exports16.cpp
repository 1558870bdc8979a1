// The exports of pixkit16: the same bodies under the upper-case names, with 16-bit numbers.
#include "api.h"
#include "brivon/imaging/pixkit16.h"

using brivon::imaging::Flavor;
namespace api = brivon::imaging::api;

extern "C" {

// The unsigned 16-bit arguments widen without loss, so the shared body sees 0 to 65535 and no
// negative value. The flavor is given here and not in later calls on the handle, such as
// IMGCREATEPAGE.
ImgFile* IMGOPENFILE(const char* path, uint16_t file_type, uint16_t writable) {
  return api::open_file(path, file_type, writable, Flavor::k16);
}
ImgFile* IMGCREATEFILE(const char* path, uint16_t file_type) { return api::create_file(path, file_type, Flavor::k16); }
void IMGCLOSEFILE(ImgFile* img) { api::close_file(img); }
// The cast keeps results from -32768 to 32767, so small negative codes keep their sign.
int16_t IMGCREATEPAGE(ImgFile* img, const ImgParams* params) { return int16_t(api::create_page(img, params)); }
int16_t IMGENDPAGE(ImgFile* img) { return int16_t(api::end_page(img)); }
// The page number is unsigned: a caller passing -1 asks for page 65535.
int16_t IMGSELECTPAGE(ImgFile* img, uint16_t page) { return int16_t(api::select_page(img, page)); }
int16_t IMGQUERYPARAMS(ImgFile* img, uint16_t page, ImgParams* out) { return int16_t(api::query_params(img, page, out)); }
// One call can ask for at most 65535 lines; taller pages need several calls.
uint16_t IMGREADBAND(ImgFile* img, unsigned char* buffer, uint16_t max_lines) {
  return uint16_t(api::read_band(img, buffer, max_lines));
}
uint16_t IMGWRITEBAND(ImgFile* img, const unsigned char* buffer, uint16_t band_width, uint16_t lines) {
  return uint16_t(api::write_band(img, buffer, band_width, lines));
}
uint16_t IMGDETECTFILETYPE(const char* path) { return uint16_t(api::detect_file_type(path, Flavor::k16)); }

// The getters keep the low 16 bits of the result: a width of 2480 passes unchanged, while 70000
// would come out as 4464.
uint16_t IMGGETWIDTH(ImgFile* img) { return uint16_t(api::get_width(img)); }
uint16_t IMGGETLENGTH(ImgFile* img) { return uint16_t(api::get_length(img)); }
int16_t IMGSETLENGTH(ImgFile* img, uint16_t lines) { return int16_t(api::set_length(img, lines)); }
uint16_t IMGGETCOMP(ImgFile* img) { return uint16_t(api::get_comp(img)); }
uint16_t IMGGETCOLORBITS(ImgFile* img) { return uint16_t(api::get_color_bits(img)); }
uint16_t IMGGETPAGECOUNT(ImgFile* img) { return uint16_t(api::get_page_count(img)); }
uint16_t IMGGETCURRENTPAGE(ImgFile* img) { return uint16_t(api::get_current_page(img)); }
uint16_t IMGGETFILETYPE(ImgFile* img) { return uint16_t(api::get_file_type(img)); }
uint16_t IMGGETTAGCOUNT(ImgFile* img) { return uint16_t(api::get_tag_count(img)); }
// Answered from the constant built into this library, without a handle, and kept at 32 bits.
uint32_t IMGGETVERSION(void) { return IMG_VERSION; }

// The tag is passed as writable, unlike in IMGSETTAG, so the shared body is able to change the
// caller's struct.
int16_t IMGCREATETAG(ImgFile* img, ImgTag* tag) { return int16_t(api::create_tag(img, tag)); }
// Tag ids stay 32 bits wide; only the status is narrowed.
int16_t IMGDELETETAG(ImgFile* img, uint32_t id) { return int16_t(api::delete_tag(img, id)); }
int16_t IMGGETTAG(ImgFile* img, uint32_t id, ImgTag* out) { return int16_t(api::get_tag(img, id, out)); }
int16_t IMGSETTAG(ImgFile* img, uint32_t id, const ImgTag* tag) { return int16_t(api::set_tag(img, id, tag)); }
int16_t IMGENUMTAGS(ImgFile* img, int32_t selector, int16_t continue_enum, ImgTag* out) {
  return int16_t(api::enum_tags(img, selector, continue_enum, out));
}

void IMGSETFONTPATH(const char* directory) { api::set_font_path(directory); }
int16_t IMGCONVERTFILE(const char* dst_path, const char* text_path, uint16_t file_type, const ImgParams* params,
                       ImgProgressProc callback) {
  return int16_t(api::convert_file(dst_path, text_path, file_type, params, callback, Flavor::k16));
}
int16_t IMGCONVERTLINE(const char* text, const ImgParams* params, unsigned char* out, uint16_t capacity,
                       uint16_t* out_length) {
  // The shared body writes a full int through its pointer, which would overrun the caller's 16-bit
  // variable, so a local takes the value first. It starts at 0, which is what the caller gets if
  // the body sets no length.
  int n = 0;
  const int r = api::convert_line(text, params, out, capacity, &n);
  // The length is stored whatever r says, and a null pointer means that the caller does not want
  // it.
  if (out_length) *out_length = uint16_t(n);
  return int16_t(r);
}


int16_t IMGCOPYFILE(const char* dst_path, const char* src_path, uint16_t file_type, const ImgParams* params,
                    ImgProgressProc callback) {
  return int16_t(api::copy_file(dst_path, src_path, file_type, params, callback, Flavor::k16));
}
void IMGSTRETCHBLT(unsigned char* dst, uint16_t dst_width, uint16_t dst_height, const unsigned char* src,
                   uint16_t src_width, uint16_t src_height, uint16_t mode) {
  api::stretch_blt(dst, dst_width, dst_height, src, src_width, src_height, mode);
}


// The two unnamed numbers hold their places in the signature but are not passed on, so their
// values have no effect.
ImgBitmap* IMGCREATEBITMAP(ImgFile* img, const ImgRect* rect, uint32_t mode, int32_t, int32_t, int16_t orientation,
                           ImgBitmapInfo* info) {
  return api::create_bitmap(img, rect, mode, orientation, info);
}
ImgBitmap* IMGROTATEBITMAP(ImgBitmap* bitmap, int16_t current, int16_t wanted, int16_t* status) {
  // The same detour as in IMGCONVERTLINE: an int receives the code, and the narrowed copy is
  // stored even when the returned bitmap is null.
  int code = 0;
  ImgBitmap* r = api::rotate_bitmap(bitmap, current, wanted, &code);
  if (status) *status = int16_t(code);
  return r;
}
int16_t IMGFILTERBITMAP(ImgBitmap* bitmap, int16_t) { return int16_t(api::filter_bitmap(bitmap)); }
// The unnamed second argument is ignored. The flavor is passed because this call names a file and
// its type, which the bitmap handle alone does not settle.
int16_t IMGSAVEBITMAP(ImgBitmap* bitmap, int16_t, const char* path, uint16_t file_type, ImgParams* params) {
  return int16_t(api::save_bitmap(bitmap, path, file_type, params, Flavor::k16));
}
ImgBitmap* IMGBITMAPCREATE(const ImgBitmapInfo* info) { return api::bitmap_create(info); }
int16_t IMGBITMAPDESCRIBE(const ImgBitmap* bitmap, ImgBitmapInfo* out) {
  return int16_t(api::bitmap_describe(bitmap, out));
}
// The count and result stay at 32 bits, since bitmaps soon pass 65535 bytes: 310 bytes a line over
// 3508 lines is 1,087,480.
int32_t IMGBITMAPGETBITS(const ImgBitmap* bitmap, int32_t count, void* out) {
  return int32_t(api::bitmap_get_bits(bitmap, count, out));
}
int32_t IMGBITMAPSETBITS(ImgBitmap* bitmap, int32_t count, const void* in) {
  return int32_t(api::bitmap_set_bits(bitmap, count, in));
}
// Bitmap pointers pass through this layer unwrapped, so nothing besides the shared body's own
// object has to be released here.
void IMGBITMAPDESTROY(ImgBitmap* bitmap) { api::bitmap_destroy(bitmap); }

}  // extern "C"
