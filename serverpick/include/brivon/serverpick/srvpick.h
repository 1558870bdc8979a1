/* The server selection dialog: lets the user type or pick the machine that runs the fax server.
   Both entry points return 0 (chosen), 1 (chosen, "Save as default fax server" ticked), 1223
   (cancelled or empty), 234 (does not fit the buffer; *length holds the size needed) or 8 (the
   dialog could not be set up). The owner is the QWidget* the dialog is modal to, or null. */
#ifndef BRIVON_SERVERPICK_SRVPICK_H
#define BRIVON_SERVERPICK_SRVPICK_H

#include <stdint.h>
#include <wchar.h>

#if defined(BRIVON_SRVPICK_BUILD)
#define BRIVON_SRVPICK_API __attribute__((visibility("default")))
#else
#define BRIVON_SRVPICK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* name: receives "\\" and the computer name, NUL-terminated. length: capacity in characters on
   entry, the chosen name's length plus one on return. help: called for "&Help" (disabled when
   null). show_default: shows the check box when non-zero. initial: name to preselect (null: this
   computer). */
BRIVON_SRVPICK_API uint32_t ServerEnumDialogW(void* owner, wchar_t* name, uint32_t* length, void (*help)(void),
                                              int show_default, const wchar_t* initial);
/* The same with 8-bit (UTF-8) text; length counts bytes. */
BRIVON_SRVPICK_API uint32_t ServerEnumDialogA(void* owner, char* name, uint32_t* length, void (*help)(void),
                                              int show_default, const char* initial);

#ifdef __cplusplus
}
#endif

#endif
