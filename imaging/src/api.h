// The exports' bodies, shared by both builds of the library: thin shims over Image. The only
// exception caught is std::bad_alloc.
#pragma once

#include <memory>

#include "brivon/imaging/pixkit.h"
#include "image.h"

// The handle type behind the file functions. It is the sole owner of its Image, so deleting the
// ImgFile destroys the Image with it.
struct ImgFile {
  std::unique_ptr<brivon::imaging::Image> image;
};

namespace brivon::imaging::api {

// Each function here that is given a file path also takes a Flavor. Those that work on an open
// handle alone do not.
ImgFile* open_file(const char* path, int file_type, int writable, Flavor flavor);
ImgFile* create_file(const char* path, int file_type, Flavor flavor);
void close_file(ImgFile* img);
int create_page(ImgFile* img, const ImgParams* params);
int end_page(ImgFile* img);
int select_page(ImgFile* img, int page);
int query_params(ImgFile* img, int page, ImgParams* out);
int read_band(ImgFile* img, unsigned char* buffer, int max_lines);
int write_band(ImgFile* img, const unsigned char* buffer, int band_width, int lines);
int detect_file_type(const char* path, Flavor flavor);

int get_width(ImgFile* img);
int get_length(ImgFile* img);
int set_length(ImgFile* img, int lines);
int get_comp(ImgFile* img);
int get_color_bits(ImgFile* img);
int get_page_count(ImgFile* img);
int get_current_page(ImgFile* img);
int get_file_type(ImgFile* img);
int get_tag_count(ImgFile* img);

int create_tag(ImgFile* img, ImgTag* tag);
int delete_tag(ImgFile* img, uint32_t id);
int get_tag(ImgFile* img, uint32_t id, ImgTag* out);
// The tag is const here, whereas create_tag takes a pointer it may write through.
int set_tag(ImgFile* img, uint32_t id, const ImgTag* tag);
int enum_tags(ImgFile* img, int32_t selector, int continue_enum, ImgTag* out);

void set_font_path(const char* directory);
int convert_file(const char* dst, const char* text, int file_type, const ImgParams* params, ImgProgressProc callback,
                 Flavor flavor);
int convert_line(const char* text, const ImgParams* params, unsigned char* out, int capacity, int* out_length);

int copy_file(const char* dst, const char* src, int file_type, const ImgParams* params, ImgProgressProc callback,
              Flavor flavor);
void stretch_blt(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src, int src_width,
                 int src_height, int mode);
int render_file(const char* dst, const char* src, int file_type, const ImgParams* params, const ImgStampInfo* info,
                Flavor flavor);

// The size follows from rect and mode and is fixed before any turn, so with orientation 1 a
// request for 100 × 50 gives a bitmap 50 wide and 100 high.
ImgBitmap* create_bitmap(ImgFile* img, const ImgRect* rect, uint32_t mode, int orientation, ImgBitmapInfo* info);
// turn_between picks the turn: from 1 to 2 is a clockwise quarter, from 1 to 3 a half. A current
// orientation outside 0 to 6 is an error.
ImgBitmap* rotate_bitmap(ImgBitmap* bitmap, int current, int wanted, int* status);
int filter_bitmap(ImgBitmap* bitmap);
// params is not const because saving sets its width, flags and colour bits to suit the bitmap.
int save_bitmap(ImgBitmap* bitmap, const char* path, int file_type, ImgParams* params, Flavor flavor);
ImgBitmap* bitmap_create(const ImgBitmapInfo* info);
int bitmap_describe(const ImgBitmap* bitmap, ImgBitmapInfo* out);
long bitmap_get_bits(const ImgBitmap* bitmap, long count, void* out);
long bitmap_set_bits(ImgBitmap* bitmap, long count, const void* in);
// Handles are looked up in a table of live bitmaps, so a null or already destroyed one is ignored.
void bitmap_destroy(ImgBitmap* bitmap);

}  // namespace brivon::imaging::api
