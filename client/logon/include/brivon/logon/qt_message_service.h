// Message boxes of the string table shown as QMessageBox: the text and caption as given, the
// buttons and icon of the request, the first button as the default.
#pragma once

#include <QPointer>
#include <QWidget>

#include "brivon/messages/message_service.h"

class QMessageBox;

namespace brivon::logon {

// Installs itself as the process-wide message service for its lifetime and restores the previous
// one when destroyed. Boxes are modal to the owner (none when null or gone).
class QtMessageService : public link::MessageService {
 public:
  explicit QtMessageService(QWidget* owner = nullptr);
  ~QtMessageService() override;
  QtMessageService(const QtMessageService&) = delete;
  QtMessageService& operator=(const QtMessageService&) = delete;

  void set_owner(QWidget* owner) { owner_ = owner; }
  link::Answer show(const link::MessageRequest& request) override;

 private:
  QPointer<QWidget> owner_;
  link::MessageService* previous_;
};

// The box show() runs, set up but not shown (for tests and for callers that add to it).
void setUpMessageBox(QMessageBox& box, const link::MessageRequest& request);

}  // namespace brivon::logon
