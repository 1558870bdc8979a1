/* pixkit16: the 16-bit build of the library, the same functions under upper-case names with
 * 16-bit numbers. It differs from pixkit in these points only: no ImgRenderFile, MG3 files are
 * never detected (they open with the explicit type IMG_MG3), and TIFF files carry the Software
 * text "PIXKIT16 V1.20.007". Codes, flags and records are those of pixkit.h. */
#ifndef BRIVON_IMAGING_PIXKIT16_H
#define BRIVON_IMAGING_PIXKIT16_H

#include "brivon/imaging/pixkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Arguments convert silently to 16 bits before the call is made: a page number of 65536 arrives as
   0, and -1 as 65535. The file type codes fit, the largest being IMG_TIFF_MM, 0x4D4D. */
PIXKIT_API ImgFile* IMGOPENFILE(const char* path, uint16_t file_type, uint16_t writable);
PIXKIT_API ImgFile* IMGCREATEFILE(const char* path, uint16_t file_type);
PIXKIT_API void IMGCLOSEFILE(ImgFile* img);
PIXKIT_API int16_t IMGCREATEPAGE(ImgFile* img, const ImgParams* params);
PIXKIT_API int16_t IMGENDPAGE(ImgFile* img);
PIXKIT_API int16_t IMGSELECTPAGE(ImgFile* img, uint16_t page);
PIXKIT_API int16_t IMGQUERYPARAMS(ImgFile* img, uint16_t page, ImgParams* out);
/* One call can ask for at most 65535 lines; a caller that computes 65536 passes 0, so longer reads
   have to be split. */
PIXKIT_API uint16_t IMGREADBAND(ImgFile* img, unsigned char* buffer, uint16_t max_lines);
PIXKIT_API uint16_t IMGWRITEBAND(ImgFile* img, const unsigned char* buffer, uint16_t band_width, uint16_t lines);
PIXKIT_API uint16_t IMGDETECTFILETYPE(const char* path);

PIXKIT_API uint16_t IMGGETWIDTH(ImgFile* img);
PIXKIT_API uint16_t IMGGETLENGTH(ImgFile* img);
PIXKIT_API int16_t IMGSETLENGTH(ImgFile* img, uint16_t lines);
PIXKIT_API uint16_t IMGGETCOMP(ImgFile* img);
PIXKIT_API uint16_t IMGGETCOLORBITS(ImgFile* img);
PIXKIT_API uint16_t IMGGETPAGECOUNT(ImgFile* img);
PIXKIT_API uint16_t IMGGETCURRENTPAGE(ImgFile* img);
PIXKIT_API uint16_t IMGGETFILETYPE(ImgFile* img);
PIXKIT_API uint16_t IMGGETTAGCOUNT(ImgFile* img);
/* Stays 32 bits wide because IMG_VERSION, 0x01140007, does not fit in 16. */
PIXKIT_API uint32_t IMGGETVERSION(void);

PIXKIT_API int16_t IMGCREATETAG(ImgFile* img, ImgTag* tag);
/* Tag ids, and the selector of IMGENUMTAGS, keep their 32 bits, so values taken from an ImgTag
   record can be passed back without loss. */
PIXKIT_API int16_t IMGDELETETAG(ImgFile* img, uint32_t id);
PIXKIT_API int16_t IMGGETTAG(ImgFile* img, uint32_t id, ImgTag* out);
PIXKIT_API int16_t IMGSETTAG(ImgFile* img, uint32_t id, const ImgTag* tag);
PIXKIT_API int16_t IMGENUMTAGS(ImgFile* img, int32_t selector, int16_t continue_enum, ImgTag* out);

PIXKIT_API void IMGSETFONTPATH(const char* directory);
PIXKIT_API int16_t IMGCONVERTFILE(const char* dst_path, const char* text_path, uint16_t file_type,
                                  const ImgParams* params, ImgProgressProc callback);
PIXKIT_API int16_t IMGCOPYFILE(const char* dst_path, const char* src_path, uint16_t file_type, const ImgParams* params,
                               ImgProgressProc callback);
PIXKIT_API void IMGSTRETCHBLT(unsigned char* dst, uint16_t dst_width, uint16_t dst_height, const unsigned char* src,
                              uint16_t src_width, uint16_t src_height, uint16_t mode);
/* The capacity is a 16-bit number, so one call can offer at most 65535 bytes of room. out_length
   must point to a uint16_t, where ImgConvertLine takes an int. */
PIXKIT_API int16_t IMGCONVERTLINE(const char* text, const ImgParams* params, unsigned char* out, uint16_t capacity,
                                  uint16_t* out_length);

/* The mode keeps 32 bits, since IMGBM_CACHE is bit 31 and would be lost in 16. */
PIXKIT_API ImgBitmap* IMGCREATEBITMAP(ImgFile* img, const ImgRect* rect, uint32_t mode, int32_t unused1,
                                      int32_t unused2, int16_t orientation, ImgBitmapInfo* info);
/* status points to an int16_t here, not to the int of ImgRotateBitmap. */
PIXKIT_API ImgBitmap* IMGROTATEBITMAP(ImgBitmap* bitmap, int16_t current, int16_t wanted, int16_t* status);
PIXKIT_API int16_t IMGFILTERBITMAP(ImgBitmap* bitmap, int16_t unused);
PIXKIT_API int16_t IMGSAVEBITMAP(ImgBitmap* bitmap, int16_t unused, const char* path, uint16_t file_type,
                                 ImgParams* params);
PIXKIT_API ImgBitmap* IMGBITMAPCREATE(const ImgBitmapInfo* info);
PIXKIT_API int16_t IMGBITMAPDESCRIBE(const ImgBitmap* bitmap, ImgBitmapInfo* out);
/* Byte counts need 32 bits: the largest bitmap, 32767 by 32767, has rows of (32767 + 31) / 32 * 4
   = 4096 bytes, together 134213632 bytes. */
PIXKIT_API int32_t IMGBITMAPGETBITS(const ImgBitmap* bitmap, int32_t count, void* out);
PIXKIT_API int32_t IMGBITMAPSETBITS(ImgBitmap* bitmap, int32_t count, const void* in);
PIXKIT_API void IMGBITMAPDESTROY(ImgBitmap* bitmap);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* BRIVON_IMAGING_PIXKIT16_H */
