/* qplan32: turns destinations and documents into a fax send job on the server.
 *
 * ScheduleFax works on the caller's open channels with a faxbios session of its own, which it
 * opens and closes inside the call. The caller's records stay the caller's; the library only
 * reads them. Texts in the caller's records are UTF-8 (Windows-1252 only on the wire). */
#ifndef BRIVON_SCHEDULING_QPLAN_H
#define BRIVON_SCHEDULING_QPLAN_H

#include <stdint.h>

#if defined(__GNUC__)
#define QPLAN_API __attribute__((visibility("default")))
#else
#define QPLAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A channel the caller holds open: a brivon::platform::Channel, passed through untouched. */
typedef struct QplanChannel QplanChannel;

/* Document type codes; 0 = not yet known. */
#define SCHED_TYPE_UNKNOWN 0
#define SCHED_TYPE_TEXT 2      /* "ASCII Text" */
#define SCHED_TYPE_TIFF 3      /* "TIFF (G3/G4)" */
#define SCHED_TYPE_PCX 256     /* "Paintbrush (PCX)" */
#define SCHED_TYPE_DCX 260     /* "Intel (DCX)" */
#define SCHED_TYPE_PCL4 270    /* "HPPCL 4" */
#define SCHED_TYPE_PCL5 271    /* "HPPCL 5" */
#define SCHED_TYPE_PS1 280     /* "Postscript Level I" */
#define SCHED_TYPE_PS2 281     /* "Postscript Level II" */
#define SCHED_TYPE_GIF 320     /* "Compuserve (GIF)" */
#define SCHED_TYPE_MG3 330     /* "Microsoft MG3" */
#define SCHED_TYPE_BMP 331     /* "Windows BMP" */
#define SCHED_TYPE_UNSUPPORTED 0xFFFF /* ScheduleFileType: not a supported document */
/* A code of this client, not of the server: a PDF document (or another file poppler can open).
 * ScheduleFax renders it on this machine into a G4 TIFF of 1728-pixel pages at the job's
 * resolution and uploads and adds that as type 3; the server never sees this code. An encrypted or
 * damaged document ends the job before anything is uploaded. */
#define SCHED_TYPE_PDF 900

/* File entry flags. */
#define SCHED_FILE_DISPOSITION_1 0x1   /* disposition code 1 */
#define SCHED_FILE_DELETE_WHEN_DONE 0x2 /* disposition code 2 (only when bit 0 is clear) */
#define SCHED_FILE_NO_PAGE_BREAK 0x4   /* no page break between this file and the next */
#define SCHED_FILE_SCALE 0x8           /* scale the image to the standard page width */

/* Modes of ScheduleFax. */
#define SCHED_MODE_NEW 0     /* a new fax from the client */
#define SCHED_MODE_MONITOR 1 /* from the print monitor or the fax monitor program */
#define SCHED_MODE_FORWARD 2 /* forward a received fax */
#define SCHED_MODE_RESEND 4  /* resend an earlier fax (always with the dialog) */

/* One document. */
typedef struct SchedFileEntry {
  const char* path;  /* local file */
  const char* title; /* may be null; shown in the file list and stored with the file */
  uint32_t flags;    /* SCHED_FILE_* */
  uint16_t type;     /* SCHED_TYPE_*, 0 = not yet known */
} SchedFileEntry;

/* One recipient: 268 bytes of fixed-width, NUL-terminated texts. */
typedef struct SchedRecipient {
  char fax_number[48];
  char time[12];    /* hours, a colon, minutes */
  char date[12];    /* month/day/year, the year with two or four digits */
  char name[44];    /* first name, a space, last name */
  char company[44];
  char subject[80];
  char billing[28];
} SchedRecipient;

typedef struct SchedOptions {
  const char* cover_page; /* not read by the scheduler */
  const char* font;       /* font file for text documents; may be null */
  uint32_t resolution;    /* 0 = low (204x98), non-zero = high (204x196) */
} SchedOptions;

/* Schedules one send job. Returns 1 when the job was submitted, 0 when it was cancelled,
 * discarded, or could not be created or submitted. Without a dialog when files and recipients are
 * both given and the mode is not SCHED_MODE_RESEND. owner and status_window are the caller's
 * windows (may be null); server_name is not used. */
QPLAN_API uint32_t ScheduleFax(void* owner, void* status_window, QplanChannel* faxbios, QplanChannel* system,
                               uint32_t user_id, const SchedFileEntry* files, int32_t file_count,
                               const SchedRecipient* recipients, int32_t recipient_count,
                               const SchedOptions* options, const char* server_name, uint32_t mode);

/* The document type of a local file, or SCHED_TYPE_UNSUPPORTED. Shows no messages. */
QPLAN_API uint16_t ScheduleFileType(const char* path);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
static_assert(sizeof(SchedRecipient) == 268, "the recipient entry is 268 bytes");
static_assert(offsetof(SchedRecipient, time) == 48 && offsetof(SchedRecipient, date) == 60 &&
                  offsetof(SchedRecipient, name) == 72 && offsetof(SchedRecipient, company) == 116 &&
                  offsetof(SchedRecipient, subject) == 160 && offsetof(SchedRecipient, billing) == 240,
              "recipient entry layout");

namespace brivon::platform {
class Channel;
}
namespace brivon::link {
class MessageService;
}
namespace brivon::scheduling {
class ScheduleDialog;
}

/* The caller's channel as the C entry takes it. */
inline QplanChannel* qplan_channel(brivon::platform::Channel* channel) {
  return reinterpret_cast<QplanChannel*>(channel);
}

/* The library keeps its own copy of the server link, so a program that loads it hands over its
 * message service and, once it has one, its Schedule Fax dialog. Null uninstalls. */
extern "C" QPLAN_API void QplanSetMessageService(brivon::link::MessageService* service);
extern "C" QPLAN_API void QplanSetScheduleDialog(brivon::scheduling::ScheduleDialog* dialog);
#else
_Static_assert(sizeof(SchedRecipient) == 268, "the recipient entry is 268 bytes");
#endif

#endif /* BRIVON_SCHEDULING_QPLAN_H */
