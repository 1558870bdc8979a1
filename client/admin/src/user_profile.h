// "User Profile": the five pages over one account's user record and routing profile.
#pragma once

#include <string>

#include "admin_dialogs.h"
#include "brivon/admin/admin.h"

namespace brivon::client::admin {

// The rights boxes page, shared with the system configuration's default rights: built, filled from a
// rights word, and read back into one (bits without a box keep their values).
QWidget* buildRightsPage(QWidget* page, const char* title);
void fillRights(QWidget* page, u32 rights);
u32 readRights(QWidget* page, u32 rights);

class UserProfileSheet : public SheetDialog {
  Q_OBJECT
 public:
  // The password fields start empty whatever the account's password is; left empty, it stays.
  UserProfileSheet(QWidget* parent, link::Link& link, brivon::admin::AccountRecords start);
  const brivon::admin::AccountRecords& value() const { return v_; }

 protected:
  void fillPage(int page) override;
  void readPage(int page) override;
  void pageLeft(int page) override;
  bool mayClose() override;

 private:
  enum Page { Profile, Access, Printing, Mail, Forwarding };

  link::Link& link_;
  brivon::admin::AccountRecords v_;
  std::string retyped_;
  std::string gatewayText_;
};

}  // namespace brivon::client::admin
