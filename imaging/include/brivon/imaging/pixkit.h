/* pixkit: fax image files page by page and line by line.
 *
 * One handle per open file; pages numbered from 0; band buffers hold one bit per pixel, most
 * significant bit leftmost, 1 = black, (width + 7) / 8 bytes a line (one byte more with
 * IMGF_WORD_ROWS when that count is odd). Functions report through their results only: a handle
 * or null, 1 or 0, a count. Handles belong to one thread at a time; the library has no locks. */
#ifndef BRIVON_IMAGING_PIXKIT_H
#define BRIVON_IMAGING_PIXKIT_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PIXKIT_API __attribute__((visibility("default")))
#else
#define PIXKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ImgFile ImgFile; /* callers never see inside */

/* File type codes. */
#define IMG_NONE 0 /* ImgOpenFile: ask ImgDetectFileType */
#define IMG_DCX 1
#define IMG_PCX 2
#define IMG_GIF 3 /* reserved; never detected, opened or written */
#define IMG_MG3 4
#define IMG_BMP 5
#define IMG_RAW 256
#define IMG_TIFF_II 0x4949
#define IMG_TIFF_MM 0x4D4D /* creating: a big-endian TIFF file, every number in "MM" order */

/* Compression codes. */
#define COMP_NONE 1
#define COMP_MH 2
#define COMP_G3 3
#define COMP_G4 4
#define COMP_RLE4 5
#define COMP_RLE8 6
#define COMP_PCX 16
#define COMP_PCX_FILE 17 /* accepted wherever 16 is */

/* Option bits of ImgParams.flags. */
#define IMGF_2D 0x0001
#define IMGF_UNCOMPRESSED 0x0002
#define IMGF_EOL_ALIGN 0x0004
#define IMGF_INVERT 0x0008
#define IMGF_RESOLUTION 0x0010
#define IMGF_FULL_PAGE 0x0020
#define IMGF_FIT_WIDTH 0x0080
#define IMGF_WORD_ROWS 0x0100
#define IMGF_LINE_PAIRS 0x8000

/* Result codes of the whole-file and bitmap operations (0 = success; 5 is not used). */
#define IMGERR_OPEN 1
#define IMGERR_CREATE 2
#define IMGERR_PARAM 3
#define IMGERR_MEMORY 4
#define IMGERR_NO_FONT 6
#define IMGERR_BAD_FONT 7
#define IMGERR_EMPTY 8
#define IMGERR_BITMAP 9
#define IMGERR_BITS 10
#define IMGERR_NOT_BITMAP 11

#define IMG_MAX_WIDTH 2560
#define IMG_MAX_DCX_PAGES 1023
#define IMG_VERSION 0x01140007u /* 1.20.007 */

/* The page parameter record: 84 bytes, no padding. */
typedef struct ImgParams {
  uint16_t width;       /* pixels per line, at most 2560 */
  uint16_t length;      /* lines on the page; counted by the library when writing */
  uint16_t compression; /* COMP_* */
  uint16_t color_bits;  /* bits per pixel; 1 for every page the library writes */
  uint16_t fill_order;  /* coded data: 1 = most significant bit first, 2 = least */
  uint16_t x_res;       /* pixels per resolution unit across the line (fax: 204) */
  uint16_t y_res;       /* lines per unit (98 standard, 196 fine); 100 or less is standard */
  uint16_t flags;       /* IMGF_* */
  uint16_t t6_options;  /* TIFF T6Options of G4 pages */
  uint16_t res_unit;    /* TIFF ResolutionUnit (2 = inch) */
  char font_file[64];   /* bitmap font for text drawing; empty = "cour12.fnt" */
} ImgParams;

/* A tag (annotation) record: 349 bytes, no padding. */
#pragma pack(push, 1)
typedef struct ImgTag {
  uint32_t kind;           /* 0 to 5; 1 = text tag */
  uint32_t id;             /* 0 = free slot; assigned by ImgCreateTag */
  uint8_t reserved1[8];    /* kept as given */
  uint32_t selector;       /* compared by ImgEnumTags */
  uint8_t reserved2[4];    /* kept as given */
  int32_t x;               /* left edge of the text, pixels */
  int32_t y;               /* top line of the text */
  uint32_t coord3;         /* legacy coordinates, not interpreted */
  uint32_t coord4;
  uint32_t font_size;      /* not interpreted */
  char text[257];          /* NUL-terminated */
  char font_name[48];      /* NUL-terminated */
} ImgTag;
#pragma pack(pop)

/* Progress callback of ImgCopyFile and ImgConvertFile: two numbers per call, result ignored. */
typedef int (*ImgProgressProc)(uint32_t a, uint32_t b);

/* The texts behind the escapes of text tags (ImgRenderFile): 292 bytes. Texts are NUL-terminated
 * within their fields and drawn byte by byte as font codes (Windows-1252 for cour12.fnt). */
typedef struct ImgStampInfo {
  char s_text[32];     /* ~s */
  char first_name[24]; /* ~n, ~l */
  char last_name[24];  /* ~n, ~l */
  char alt_name[32];   /* ~n, ~l when the first name is empty */
  char f_text[64];     /* ~f; behind " @ " in ~l */
  char amp_text[112];  /* ~& */
  uint32_t p_number;   /* ~p */
} ImgStampInfo;

typedef struct ImgRect {
  int32_t left, top, right, bottom;
} ImgRect;

/* A monochrome bitmap: one plane, one bit per pixel, most significant bit leftmost, a set bit
 * WHITE (the opposite of band lines). Rows are ((width + 31) / 32) * 4 bytes apart, so that the
 * bits can be shown without copying (brivon/imaging/qt_bitmap.h). Bitmaps returned by the library
 * belong to the caller, who frees them with ImgBitmapDestroy. */
typedef struct ImgBitmap ImgBitmap;

/* A bitmap's description. */
typedef struct ImgBitmapInfo {
  int32_t type;        /* 0 */
  int32_t width;       /* pixels */
  int32_t height;      /* rows */
  int32_t row_bytes;   /* bytes from one row to the next */
  uint16_t planes;     /* 1 */
  uint16_t bits_pixel; /* 1 */
  unsigned char* bits; /* ImgBitmapDescribe: the bitmap's own bits, valid until it is changed by
                          ImgRotateBitmap or destroyed; ImgBitmapCreate: bits to copy, or null */
} ImgBitmapInfo;

/* Mode bits of ImgCreateBitmap. The size bits are tested in the order FIT_WIDTH, FIT_HEIGHT,
 * PAGE_SIZE, HALF, QUARTER; with none of them the bitmap takes the rectangle's size. */
#define IMGBM_OR_ROWS 0x00000001u    /* a reduced page ORs all lines that meet a row */
#define IMGBM_PAGE_SIZE 0x00000008u  /* the page's size */
#define IMGBM_HALF 0x00000010u       /* half the page's width and length */
#define IMGBM_QUARTER 0x00000020u    /* a quarter of both */
#define IMGBM_FIT_WIDTH 0x00000040u  /* the rectangle's width, the height in proportion */
#define IMGBM_FIT_HEIGHT 0x00000080u /* the rectangle's height, the width in proportion */
#define IMGBM_FILTER 0x00000200u     /* ImgFilterBitmap on the new bitmap */
#define IMGBM_CACHE 0x80000000u      /* keep the page bits in the handle for later calls */

/* Handle and page operations. */
PIXKIT_API ImgFile* ImgOpenFile(const char* path, int file_type, int writable);
PIXKIT_API ImgFile* ImgCreateFile(const char* path, int file_type);
PIXKIT_API void ImgCloseFile(ImgFile* img);
PIXKIT_API int ImgCreatePage(ImgFile* img, const ImgParams* params);
PIXKIT_API int ImgEndPage(ImgFile* img); /* 1 when a page was ended; write errors are not reported */
PIXKIT_API int ImgSelectPage(ImgFile* img, int page);
PIXKIT_API int ImgQueryParams(ImgFile* img, int page, ImgParams* out);
PIXKIT_API int ImgReadBand(ImgFile* img, unsigned char* buffer, int max_lines);
PIXKIT_API int ImgWriteBand(ImgFile* img, const unsigned char* buffer, int band_width, int lines);
PIXKIT_API int ImgDetectFileType(const char* path);

/* Accessors. */
PIXKIT_API int ImgGetWidth(ImgFile* img);
PIXKIT_API int ImgGetLength(ImgFile* img);
PIXKIT_API int ImgSetLength(ImgFile* img, int lines);
PIXKIT_API int ImgGetComp(ImgFile* img);
PIXKIT_API int ImgGetColorBits(ImgFile* img);
PIXKIT_API int ImgGetPageCount(ImgFile* img);
PIXKIT_API int ImgGetCurrentPage(ImgFile* img);
PIXKIT_API int ImgGetFileType(ImgFile* img);
PIXKIT_API int ImgGetTagCount(ImgFile* img);
PIXKIT_API uint32_t ImgGetVersion(void);

/* Tag operations; the writing ones need a handle opened writable. */
PIXKIT_API int ImgCreateTag(ImgFile* img, ImgTag* tag);
PIXKIT_API int ImgDeleteTag(ImgFile* img, uint32_t id);
PIXKIT_API int ImgGetTag(ImgFile* img, uint32_t id, ImgTag* out);
PIXKIT_API int ImgSetTag(ImgFile* img, uint32_t id, const ImgTag* tag);
PIXKIT_API int ImgEnumTags(ImgFile* img, int32_t selector, int continue_enum, ImgTag* out);

/* Text to fax. Fonts are found as given, else by their file name part in the directories of PATH
 * (separated by ':'), then in the directory of ImgSetFontPath, then in the installed font folder
 * share/brivon beside the library's lib/ (or the program's bin/), then beside the library, then in
 * the font folder of the configured install prefix; a directory and the name are joined with '/'.
 * The font directory is process-wide (at most 4095 characters kept). */
PIXKIT_API void ImgSetFontPath(const char* directory);
PIXKIT_API int ImgConvertFile(const char* dst_path, const char* text_path, int file_type, const ImgParams* params,
                              ImgProgressProc callback);
PIXKIT_API int ImgConvertLine(const char* text, const ImgParams* params, unsigned char* out, int capacity,
                              int* out_length);

/* Copy and scaling, tag rendering. Results: 0 or IMGERR_*. */
PIXKIT_API int ImgCopyFile(const char* dst_path, const char* src_path, int file_type, const ImgParams* params,
                           ImgProgressProc callback);
PIXKIT_API void ImgStretchBlt(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src,
                              int src_width, int src_height, int mode);
PIXKIT_API int ImgRenderFile(const char* dst_path, const char* src_path, int file_type, const ImgParams* params,
                             const ImgStampInfo* info, void* unused);

/* Bitmaps. Orientations: ImgRotateBitmap takes 0 to 3 (quarter turns) as current and wanted
 * orientation, and 4 (a quarter turn clockwise), 5 (counter-clockwise), 6 (a half turn) as
 * current orientation; ImgCreateBitmap turns by 1 or 4 clockwise, 3 or 5 counter-clockwise, 2 or
 * 6 half, anything else not at all. The bitmap returned by ImgRotateBitmap is the one to use
 * from then on. */
PIXKIT_API ImgBitmap* ImgCreateBitmap(ImgFile* img, const ImgRect* rect, uint32_t mode, int32_t unused1,
                                      int32_t unused2, int orientation, ImgBitmapInfo* info);
PIXKIT_API ImgBitmap* ImgRotateBitmap(ImgBitmap* bitmap, int current, int wanted, int* status);
PIXKIT_API int ImgFilterBitmap(ImgBitmap* bitmap, int unused);
PIXKIT_API int ImgSaveBitmap(ImgBitmap* bitmap, int unused, const char* path, int file_type, ImgParams* params);

/* The bitmap object itself. ImgBitmapCreate: width and height 1 to 32767, the bits copied from
 * info->bits at info->row_bytes (0: the bitmap's own row size) or white. */
PIXKIT_API ImgBitmap* ImgBitmapCreate(const ImgBitmapInfo* info);
PIXKIT_API int ImgBitmapDescribe(const ImgBitmap* bitmap, ImgBitmapInfo* out);
PIXKIT_API long ImgBitmapGetBits(const ImgBitmap* bitmap, long count, void* out); /* bytes copied */
PIXKIT_API long ImgBitmapSetBits(ImgBitmap* bitmap, long count, const void* in);  /* bytes copied */
PIXKIT_API void ImgBitmapDestroy(ImgBitmap* bitmap);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ImgParams) == 84, "ImgParams is 84 bytes");
static_assert(offsetof(ImgParams, flags) == 14 && offsetof(ImgParams, font_file) == 20, "ImgParams layout");
static_assert(sizeof(ImgTag) == 349, "ImgTag is 349 bytes");
static_assert(offsetof(ImgTag, selector) == 16 && offsetof(ImgTag, x) == 24 && offsetof(ImgTag, font_size) == 40,
              "ImgTag layout");
static_assert(offsetof(ImgTag, text) == 44 && offsetof(ImgTag, font_name) == 301, "ImgTag layout");
static_assert(sizeof(ImgStampInfo) == 292 && offsetof(ImgStampInfo, f_text) == 112 &&
                  offsetof(ImgStampInfo, p_number) == 288,
              "ImgStampInfo layout");
#else
_Static_assert(sizeof(ImgParams) == 84, "ImgParams is 84 bytes");
_Static_assert(sizeof(ImgTag) == 349, "ImgTag is 349 bytes");
#endif

#endif /* BRIVON_IMAGING_PIXKIT_H */
