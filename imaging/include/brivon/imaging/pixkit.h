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

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ImgParams) == 84, "ImgParams is 84 bytes");
static_assert(offsetof(ImgParams, flags) == 14 && offsetof(ImgParams, font_file) == 20, "ImgParams layout");
static_assert(sizeof(ImgTag) == 349, "ImgTag is 349 bytes");
static_assert(offsetof(ImgTag, selector) == 16 && offsetof(ImgTag, x) == 24 && offsetof(ImgTag, font_size) == 40,
              "ImgTag layout");
static_assert(offsetof(ImgTag, text) == 44 && offsetof(ImgTag, font_name) == 301, "ImgTag layout");
#else
_Static_assert(sizeof(ImgParams) == 84, "ImgParams is 84 bytes");
_Static_assert(sizeof(ImgTag) == 349, "ImgTag is 349 bytes");
#endif

#endif /* BRIVON_IMAGING_PIXKIT_H */
