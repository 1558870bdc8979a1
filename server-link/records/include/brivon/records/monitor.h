// Field layout of FB_GET_DEVICE_STATUS (what a fax line is doing now) and the device states.
// Offsets count from the first byte of the record (faxbios header included).
#pragma once

#include <string_view>

#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"

namespace brivon::link {

struct DeviceStatusRec {  // FB_GET_DEVICE_STATUS
  static constexpr Field<u32> sender{8};    // reply: the user id of the account whose fax is sent
  static constexpr Field<u16> device{12};   // request: the device number + 1
  static constexpr Field<u16> state{14};
  static constexpr Field<u16> page{30};
  static constexpr Text file{32, 80};       // the file name, then "~" and its title when it has one
  static constexpr Text number{112, 104};  // dialled number (sending) or remote station id (receiving)
  static constexpr Text last_name{216, 20};
  static constexpr Text first_name{236, 20};
  static constexpr Text company{256, 64};
  static constexpr Field<u16> job_id{320};
  static constexpr Field<u16> total_pages{322};
  static constexpr Field<u32> connect_seconds{324};
  static constexpr Field<u16> destination{328};
};
static_assert(DeviceStatusRec::destination.end() == fb_size(FB_GET_DEVICE_STATUS) - 2);

enum LineState : u16 {
  kLineIdle = 0,
  kLineUnavailable = 1,
  kLineResetting = 2,
  kLineRinging = 3,
  kLineAnswering = 4,
  kLineNegotiating = 5,
  kLineReceiving = 6,
  kLineDialing = 7,
  kLineSending = 8,
  kLineCanceling = 9,
  kLineSendingPoll = 10,
  kLineReceivingPoll = 11,
};
inline constexpr std::string_view kLineStateNames =
    "Idle\tUnavailable\tResetting\tRinging\tAnswering\tNegotiating\tReceiving\tDialing\tSending\tCanceling\t"
    "Sending Poll\tReceiving Poll";
inline constexpr u16 kLineStateCount = 12;

// Idle and Unavailable are the inactive states; a state the table does not know counts as inactive.
constexpr bool is_active_line_state(u16 state) { return state >= kLineResetting && state < kLineStateCount; }
static_assert(!is_active_line_state(kLineUnavailable) && is_active_line_state(kLineReceivingPoll));

}  // namespace brivon::link
