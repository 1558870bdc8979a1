// MAILPEEK's export: the command in the mail client's process, asking LANBRIDGE16 for the server.
#include <pwd.h>
#include <unistd.h>

#include <QWidget>

#include "brivon/atwork/lanbridge16.h"
#include "brivon/mailpeek/mailpeek.h"
#include "brivon/mailpeek/queue_window.h"
#include "brivon/platform/pipe_server.h"

extern "C" uint32_t COMMAND(const MailCommandBlock* block) {
  char server[24] = {};
  if (!GETFAXSERVER(server, sizeof server)) server[0] = 0;
  const passwd* pw = ::getpwuid(::getuid());
  auto transport = brivon::platform::make_socket_transport();
  brivon::mailpeek::run_command(block ? static_cast<QWidget*>(block->main_window) : nullptr, *transport, server,
                                pw && pw->pw_name ? pw->pw_name : "");
  return 0;
}
