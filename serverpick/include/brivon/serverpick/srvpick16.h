/* srvpick16: the server selection entry of the 16-bit builds, with a smaller dialog: "&Computer:"
   (prefilled with "\\" and the initial name in capitals), "Save as &default fax server" (enabled
   only when show_default is non-zero), OK, Cancel and "&Browse...". OK puts "\\" in front of a name
   without one, cuts it to the caller's buffer (*length bytes, terminator included) and stores its
   length without terminator in *length; the result is the check box state (0 or 1). Cancel and an
   empty field give 1223; 8 when the dialog cannot be shown. */
#ifndef BRIVON_SERVERPICK_SRVPICK16_H
#define BRIVON_SERVERPICK_SRVPICK16_H

#include "brivon/serverpick/srvpick.h"

#ifdef __cplusplus
extern "C" {
#endif

BRIVON_SRVPICK_API uint32_t SERVERENUMDIALOGA(void* owner, char* name, uint32_t* length, void (*help)(void),
                                              int show_default, const char* initial);
/* The network's computer browse dialog (this platform's: the servers under the pipe root): the
   chosen name in capitals into name (capacity bytes). 0 chosen, 1223 cancelled, 50 when the
   browse is not available (after the message "This operation is not supported by the installed
   network driver."). */
BRIVON_SRVPICK_API uint32_t SELECTCOMPUTER(void* owner, char* name, uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
