// "System Configuration": notification, layout, default rights, dialer and CSI routing of the
// server. The routing page's changes are sent at once and survive Cancel; everything else is
// written by the caller after OK.
#pragma once

#include <vector>

#include "admin_dialogs.h"
#include "brivon/admin/admin.h"

namespace brivon::client::admin {

class SystemConfigurationSheet : public SheetDialog {
  Q_OBJECT
 public:
  // What could not be read is shown from defaults and stays unread in value(), so it is not written.
  SystemConfigurationSheet(QWidget* parent, link::Link& link, brivon::admin::SystemSettings start);
  brivon::admin::SystemSettings value() const;

 protected:
  void fillPage(int page) override;
  void readPage(int page) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  enum Page { Notification, Layout, Access, Dialer, Routing };
  void listRoutes();
  void associate();
  void removeRoute();

  link::Link& link_;
  brivon::admin::SystemSettings start_;
  brivon::admin::SystemConfig config_;
  brivon::admin::ServiceSettings service_;
  u32 rights_ = 0;
  std::vector<brivon::admin::CsiRoute> routes_;  // in list order
};

}  // namespace brivon::client::admin
