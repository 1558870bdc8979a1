/* MAILPEEK: the mail client's custom command. The mail client calls COMMAND when the user chooses
 * "Fax Queue"; of its parameter block only the main window is used. Returns 0. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MailCommandBlock {
  void* main_window; /* a QWidget*: disabled while the queue window is open */
} MailCommandBlock;

__attribute__((visibility("default"))) uint32_t COMMAND(const MailCommandBlock* block);

#ifdef __cplusplus
}
#endif
