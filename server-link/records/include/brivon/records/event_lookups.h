// Field layouts of the system messages the event screens look things up with: the account list
// (SYS_ENUM_USERS) and a device's station id (SYS_GET_DEVICE). Offsets count from the first byte
// of the record, the system header included.
#pragma once

#include "brivon/records/catalogue.h"

namespace brivon::link {

struct UserListRec {  // SYS_ENUM_USERS
  static constexpr Field<u32> after{12};   // request: the user id of the previous reply, 0 first
  static constexpr Field<u32> marker{16};  // request: 1
  static constexpr Field<u32> user_id{20};  // reply: the next account
  static constexpr Text user{24, 16};
  static constexpr Text full_name{40, 48};
};
static_assert(UserListRec::full_name.end() <= sys_size(SYS_ENUM_USERS));

struct DeviceStationRec {  // SYS_GET_DEVICE, the fields the event details read
  static constexpr Field<u32> device{12};  // request: the device number
  static constexpr Text csi{204, 40};      // reply: the station id sent to remote machines
};
static_assert(DeviceStationRec::csi.end() <= sys_size(SYS_GET_DEVICE));

}  // namespace brivon::link
