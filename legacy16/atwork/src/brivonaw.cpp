// BRIVONAW: the library At Work loads. No logic: each entry point passes its arguments unchanged to
// LANBRIDGE16's function of the same name with the prefix FX and returns its result.
#include <stdint.h>

#include "brivon/atwork/lanbridge16.h"

// Gives the forwarding functions C linkage and default visibility, so that a loader finds them
// under their plain, unmangled names. Control goes straight through to LANBRIDGE16 and back, and
// no state is kept here. Null pointers, lengths and memory failures are dealt with behind the
// forwarded call, so a change in behaviour belongs there. A signature has to stay in step with its
// FX counterpart in lanbridge16.h.
#define BRIVONAW_API extern "C" __attribute__((visibility("default")))

BRIVONAW_API uint16_t NETINITCLIENT(const char* spool_dir, const void* client_record, uint32_t client_length,
                                    const char* address, const char* name) {
  return FXNETINITCLIENT(spool_dir, client_record, client_length, address, name);
}
BRIVONAW_API uint16_t NETDEINITCLIENT(void) { return FXNETDEINITCLIENT(); }
// The info buffer travels without a length; LANBRIDGE16 takes a non-null pointer to have
// kModemInfoSize bytes.
BRIVONAW_API uint16_t NETINITLOGICALMODEM(const char* modem_name, uint32_t* handle, uint16_t* user_atom,
                                          uint16_t* phone_atom, void* info) {
  return FXNETINITLOGICALMODEM(modem_name, handle, user_atom, phone_atom, info);
}
BRIVONAW_API uint16_t NETDEINITLOGICALMODEM(uint32_t handle) { return FXNETDEINITLOGICALMODEM(handle); }
BRIVONAW_API uint16_t NETSENDFAX(const void* send_record, uint32_t length) { return FXNETSENDFAX(send_record, length); }
BRIVONAW_API uint16_t NETGETQUEUEFILE(const char* modem_name, uint16_t* path_atom) {
  return FXNETGETQUEUEFILE(modem_name, path_atom);
}
// count and record are out parameters that the provider fills. The record it hands out stays valid
// only until the task's next report call of the same kind, so nothing here may hold on to it.
BRIVONAW_API uint16_t NETREPORTSEND(uint16_t flags, uint16_t* count, void** record) {
  return FXNETREPORTSEND(flags, count, record);
}
BRIVONAW_API uint16_t NETREPORTRECEIVES(uint16_t flags, uint16_t* count, void** record) {
  return FXNETREPORTRECEIVES(flags, count, record);
}
BRIVONAW_API uint16_t NETABORTSENDJOB(uint32_t id1) { return FXNETABORTSENDJOB(id1); }
BRIVONAW_API uint16_t NETRESCHEDULESENDJOB(uint32_t id1, const void* schedule_record, uint32_t length) {
  return FXNETRESCHEDULESENDJOB(id1, schedule_record, length);
}
// size has to be the true size of name, since it is the only limit the copy behind this call
// knows.
BRIVONAW_API uint16_t NETADDMODEM(void* owner, char* name, uint32_t size) { return FXNETADDMODEM(owner, name, size); }
BRIVONAW_API uint16_t NETCONFIGUREMODEM(void* owner, const char* modem_name) {
  return FXNETCONFIGUREMODEM(owner, modem_name);
}
BRIVONAW_API uint16_t NETCHECKSERVER(void) { return FXNETCHECKSERVER(); }
BRIVONAW_API uint16_t NETSETCUSTOMMSGOPTIONS(void) { return FXNETSETCUSTOMMSGOPTIONS(); }
BRIVONAW_API uint16_t NETRELEASELPT(void) { return FXNETRELEASELPT(); }
BRIVONAW_API uint16_t NETREMOVEMODEM(void) { return FXNETREMOVEMODEM(); }
BRIVONAW_API uint16_t NETGETLPT(char* name) { return FXNETGETLPT(name); }
BRIVONAW_API uint16_t NETDISPLAYCUSTOMSTATUS(void) { return FXNETDISPLAYCUSTOMSTATUS(); }
BRIVONAW_API uint16_t NETENABLEREALTIMESTATUS(void) { return FXNETENABLEREALTIMESTATUS(); }
BRIVONAW_API uint16_t NETADDSTORE(void) { return FXNETADDSTORE(); }
BRIVONAW_API uint16_t NETREMOVESTORE(void) { return FXNETREMOVESTORE(); }
BRIVONAW_API uint16_t NETGETSTORELIST(void) { return FXNETGETSTORELIST(); }
