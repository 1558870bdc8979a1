/* LANBRIDGE16: the network fax provider's entry points with the prefix FX (BRIVONAW exports the
 * same list without it and forwards each call unchanged). Results: 0 success, 2 not supported,
 * 3 failure; FXNETINITLOGICALMODEM also 1 (no server session). Every buffer At Work hands over
 * comes with its length, and nothing is read past it. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LANBRIDGE_API __attribute__((visibility("default")))

LANBRIDGE_API uint16_t FXNETINITCLIENT(const char* spool_dir, const void* client_record, uint32_t client_length,
                                       const char* address, const char* name);
LANBRIDGE_API uint16_t FXNETDEINITCLIENT(void);
/* handle: 32 bits, high half 0; user_atom and phone_atom: global atoms; info: 20 bytes. Each may be null. */
LANBRIDGE_API uint16_t FXNETINITLOGICALMODEM(const char* modem_name, uint32_t* handle, uint16_t* user_atom,
                                             uint16_t* phone_atom, void* info);
LANBRIDGE_API uint16_t FXNETDEINITLOGICALMODEM(uint32_t handle);
LANBRIDGE_API uint16_t FXNETSENDFAX(const void* send_record, uint32_t length);
LANBRIDGE_API uint16_t FXNETGETQUEUEFILE(const char* modem_name, uint16_t* path_atom);
/* record: shared memory that stays valid until the task's next report call of the same kind. */
LANBRIDGE_API uint16_t FXNETREPORTSEND(uint16_t flags, uint16_t* count, void** record);
LANBRIDGE_API uint16_t FXNETREPORTRECEIVES(uint16_t flags, uint16_t* count, void** record);
LANBRIDGE_API uint16_t FXNETABORTSENDJOB(uint32_t id1);
LANBRIDGE_API uint16_t FXNETRESCHEDULESENDJOB(uint32_t id1, const void* schedule_record, uint32_t length);
/* name: the caller's buffer of size bytes for the new logical modem's name. */
LANBRIDGE_API uint16_t FXNETADDMODEM(void* owner, char* name, uint32_t size);
LANBRIDGE_API uint16_t FXNETCONFIGUREMODEM(void* owner, const char* modem_name);
LANBRIDGE_API uint16_t FXNETCHECKSERVER(void);
LANBRIDGE_API uint16_t FXNETSETCUSTOMMSGOPTIONS(void);
LANBRIDGE_API uint16_t FXNETRELEASELPT(void);
LANBRIDGE_API uint16_t FXNETREMOVEMODEM(void);
/* Copies "Brivon" into a buffer of at least 7 bytes. */
LANBRIDGE_API uint16_t FXNETGETLPT(char* name);
LANBRIDGE_API uint16_t FXNETDISPLAYCUSTOMSTATUS(void);
LANBRIDGE_API uint16_t FXNETENABLEREALTIMESTATUS(void);
LANBRIDGE_API uint16_t FXNETADDSTORE(void);
LANBRIDGE_API uint16_t FXNETREMOVESTORE(void);
LANBRIDGE_API uint16_t FXNETGETSTORELIST(void);

/* 1 with the current server name in buffer, 0 when there is none or it does not fit. */
LANBRIDGE_API uint16_t GETFAXSERVER(char* buffer, uint32_t size);
/* The write callback handed to the header helper: bytes written. */
LANBRIDGE_API uint32_t WRITEIMAGE(uint32_t context, int file, const void* buffer, uint32_t length);
/* Creates the file at path (never one that exists) and has the header helper write a fax message
 * header into it; the helper's result, or 0. */
LANBRIDGE_API int16_t BUILDAWHEADER(const char* text1, const char* text2, const char* text3, const char* text4,
                                    const char* text5, const char* path);
LANBRIDGE_API int IMGCOPYYIELD(uint32_t a, uint32_t b);
/* Code 5: the task ended. */
LANBRIDGE_API uint16_t NOTIFYPROC(uint16_t code, uint16_t task);

/* The header helper's entry (a library of At Work's, "lhutil"): writes a header through write. */
typedef uint32_t (*AwWriteProc)(uint32_t context, int file, const void* buffer, uint32_t length);
typedef int16_t (*AwCreateSimpleHeader)(int file, const char* text1, const char* text2, const char* text3,
                                        const char* text4, const char* text5, AwWriteProc write, uint32_t context);

#ifdef __cplusplus
}
#endif
