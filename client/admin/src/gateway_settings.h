// "Gateway Settings": the General and Advanced pages over one mail gateway.
#pragma once

#include "admin_dialogs.h"
#include "brivon/admin/admin.h"

namespace brivon::client::admin {

class GatewaySettingsSheet : public SheetDialog {
  Q_OBJECT
 public:
  // The password field starts empty; left empty, the gateway's password stays.
  GatewaySettingsSheet(QWidget* parent, brivon::admin::Gateway start);
  const brivon::admin::Gateway& value() const { return v_; }

 protected:
  void fillPage(int page) override;
  void readPage(int page) override;
  bool mayClose() override;

 private:
  enum Page { General, Advanced };
  brivon::admin::Gateway v_;
};

}  // namespace brivon::client::admin
