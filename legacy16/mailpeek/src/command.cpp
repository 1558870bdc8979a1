/*
 * Runs the queue command from start to finish: it checks that a server is named, logs on, shows
 * the window modally and disconnects. Each failure before the window opens ends the command early,
 * with the mail window untouched.
 */
#include <QWidget>

#include "brivon/mailpeek/queue_window.h"
#include "brivon/messages/message_service.h"

namespace brivon::mailpeek {

void run_command(QWidget* mail_window, platform::Transport& transport, const std::string& server,
                 const std::string& user) {
  if (server.empty()) {
    link::MessageLiteral(kStrOffline, kStrCaption, link::Buttons::Ok, link::Icon::Warning);
    return;
  }
  const QString title = QString("%1 \\\\%2").arg(kStrTitle, QString::fromStdString(server));
  auto l = open_queue_link(transport, server, user);
  if (!l) {
    // NoSession matches neither branch and so ends without a message.
    if (l.error() == StartFailure::Unreachable)
      link::MessageLiteral(kStrNoServer, kStrWarning, link::Buttons::Ok, link::Icon::Error);
    else if (l.error() == StartFailure::NotAuthenticated)
      link::MessageLiteral(kStrNotAuthenticated, kStrError, link::Buttons::Ok, link::Icon::Error);
    return;
  }
  MailQueue queue(**l);
  if (mail_window) mail_window->setEnabled(false);
  {
    // The inner block destroys the window before its parent is enabled again, and before the link
    // it works through is disconnected.
    QueueWindow window(queue, title, mail_window);
    window.exec();
  }
  if (mail_window) {
    mail_window->setEnabled(true);
    mail_window->activateWindow();
  }
  (*l)->disconnect();
}

}  // namespace brivon::mailpeek
