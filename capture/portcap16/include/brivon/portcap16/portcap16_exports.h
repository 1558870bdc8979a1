/* portcap16: PORTCAP16's entry points in capitals, over the spool table that programs print
 * through (module "GDI", spool_table.h). The registered window is a post function and its
 * argument: with WM_USER+69 (PORTCAP_MSG_JOB_CAPTURED) it gets the 546-byte job block, which
 * then belongs to it and is freed with PORTCAPFREEJOBBLOCK; with WM_USER+70 (a cancelled job) the
 * block is null. A post that answers 0 leaves the block with PORTCAP16, which frees it and
 * deletes its spool file. */
#ifndef BRIVON_PORTCAP16_EXPORTS_H
#define BRIVON_PORTCAP16_EXPORTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PORTCAP_MSG_JOB_CAPTURED 0x0445
#define PORTCAP_MSG_JOB_CANCELLED 0x0446
#define PORTCAP_JOB_BLOCK_SIZE 546
/* Functions of the spool table, as SETPROCADDRESS takes them. */
enum { PORTCAP_OPENJOB, PORTCAP_STARTSPOOLPAGE, PORTCAP_WRITESPOOL, PORTCAP_ENDSPOOLPAGE, PORTCAP_CLOSEJOB,
       PORTCAP_DELETEJOB };

typedef int (*PortcapPostMessage)(void* window, uint16_t message, uint8_t* job_block);
typedef void (*PortcapEntry)(void);

typedef struct PortcapHookMaster {
  uint8_t function;
  PortcapEntry original;
  uint16_t hooks;
  uint16_t lifted;
} PortcapHookMaster;

typedef struct PortcapHookChild {
  uint32_t hook;
  uint8_t function;
  PortcapEntry replacement;
  int16_t exclusive;
  int16_t lifted;
} PortcapHookChild;

int16_t GDIHOOKREGISTER(PortcapPostMessage post, void* window);
int16_t GDIHOOKUNREGISTER(void);
void PORTCAPFREEJOBBLOCK(uint8_t* job_block);

int CAPOPENJOB(const char* port, const char* title, int device_context);
int CAPSTARTSPOOLPAGE(int job);
int CAPWRITESPOOL(int job, const void* data, int count);
int CAPENDSPOOLPAGE(int job);
int CAPCLOSEJOB(int job);
int CAPDELETEJOB(int job, int reserved);

/* 0: none (an exclusive hook holds the function, or the function is unknown). */
uint32_t SETPROCADDRESS(uint8_t function, PortcapEntry replacement, int16_t exclusive);
int16_t PROCUNHOOK(uint32_t hook);
int16_t PROCHOOK(uint32_t hook);
int16_t SETPROCRELEASE(uint32_t hook);

/* 1 when a record was copied, 0 after the last. */
int16_t GETFIRSTHMASTER(PortcapHookMaster* master);
int16_t GETNEXTHMASTER(PortcapHookMaster* master);
int16_t GETFIRSTHCHILD(const PortcapHookMaster* master, PortcapHookChild* child);
int16_t GETNEXTHCHILD(PortcapHookChild* child);

/* The export ordinal of a function of a module (0: not one of its exports), and the export name of
 * an ordinal (null: none). The spool table's module is "GDI". */
uint16_t GETORDFROMADDR(const char* module, PortcapEntry address);
const char* GETNAMEFROMORD(const char* module, uint16_t ordinal);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
