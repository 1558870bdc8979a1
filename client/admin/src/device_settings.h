// "Device Settings": the General, Advanced and Routing pages over one device record, within what the
// device type's capabilities allow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "admin_dialogs.h"
#include "brivon/admin/admin.h"

namespace brivon::client::admin {

class DeviceSettingsSheet : public SheetDialog {
  Q_OBJECT
 public:
  // Without capabilities the sheet says so and cannot be closed with OK. Up-down values outside
  // their ranges are shown (and saved) as the middle of the range.
  DeviceSettingsSheet(QWidget* parent, link::Link& link, const brivon::admin::Device& start,
                      std::optional<brivon::admin::Capabilities> caps);
  const brivon::admin::Device& value() const { return v_; }

 protected:
  void fillPage(int page) override;
  void readPage(int page) override;

 private:
  enum Page { General, Advanced, Routing };

  link::Link& link_;
  brivon::admin::Device v_;
  brivon::admin::Capabilities caps_;
  std::vector<u32> addresses_;
  std::vector<u32> speeds_;
  std::string accountText_;
};

}  // namespace brivon::client::admin
