/* PORTCAP32, the print monitor "Brivon Port": the functions its host (brivon-spoold, the spooler
 * of this system) calls by name. Every function but PortcapLastError returns 1 for success and 0
 * for failure, with the reason in PortcapLastError() (a system error code: 122 buffer too small,
 * 50 not supported, 87 invalid parameter, 6 invalid handle, 2 not found, 31 failed).
 * Wide texts are UTF-16 (PortcapChar), NUL-terminated. */
#ifndef BRIVON_CAPTURE_PORTCAP_H
#define BRIVON_CAPTURE_PORTCAP_H

#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PORTCAP_API __attribute__((visibility("default")))

typedef uint16_t PortcapChar;

/* What the host gives the monitor (InitializeMonitor). Texts are UTF-8 paths. */
typedef struct PortcapHost {
  uint32_t size;              /* sizeof(PortcapHost) */
  const char* registry_path;  /* the machine registry file that keeps the Ports key */
  const char* spool_dir;      /* the host's spool folder */
  const char* capture_socket; /* where fax monitors connect; null or empty: none */
  const char* pipe_root;      /* where the server pipes are; null: the default */
  const char* computer_name;  /* this machine's name; null: the host name */
  void* context;              /* handed back to the callbacks */
  /* The server selection of AddPortW: writes "\\NAME" (UTF-8) and returns 1, or returns 0. */
  int (*choose_server)(void* context, void* owner, char* name, uint32_t size);
  /* The spooler's own ports, "name\0name\0\0" in buf; returns the bytes needed (0: cannot tell). */
  uint32_t (*spooler_ports)(void* context, char* buf, uint32_t size);
  /* Removes a job from the spooler's queue at its end (may be null). */
  void (*cancel_job)(void* context, const PortcapChar* printer, uint32_t job_id);
} PortcapHost;

/* StartDocPort level 1: the document, and what the host knows of the job's user. */
typedef struct PortcapDocInfo {
  const PortcapChar* document_name; /* may be null */
  const PortcapChar* user_name;     /* the user as the fax server knows them */
  uid_t user_uid;                   /* that user's local account */
  const PortcapChar* fax_number;    /* a recipient given with the job; may be null */
} PortcapDocInfo;

PORTCAP_API int InitializeMonitor(const PortcapHost* host);
/* Stops the capture socket and frees the ports (the spooler unloading the monitor). */
PORTCAP_API void ShutdownMonitor(void);
/* Level 1: a uint32 offset (from the buffer start) per port; the UTF-16 names fill the buffer from its end. */
PORTCAP_API int EnumPortsW(const PortcapChar* name, uint32_t level, uint8_t* ports, uint32_t size, uint32_t* needed,
                           uint32_t* returned);
PORTCAP_API int OpenPort(const PortcapChar* name, void** port);
PORTCAP_API int StartDocPort(void* port, const PortcapChar* printer_name, uint32_t job_id, uint32_t level,
                             const void* doc_info);
PORTCAP_API int WritePort(void* port, const uint8_t* buffer, uint32_t size, uint32_t* written);
PORTCAP_API int ReadPort(void* port, uint8_t* buffer, uint32_t size, uint32_t* read);
PORTCAP_API int EndDocPort(void* port);
PORTCAP_API int ClosePort(void* port);
PORTCAP_API int AddPortW(const PortcapChar* name, void* owner, const PortcapChar* monitor_name);
PORTCAP_API int ConfigurePortW(const PortcapChar* name, void* owner, const PortcapChar* port_name);
PORTCAP_API int DeletePortW(const PortcapChar* name, void* owner, const PortcapChar* port_name);
PORTCAP_API uint32_t PortcapLastError(void);

#ifdef __cplusplus
}
#endif

#endif
