// Field layouts of the records of the connection, logon and remote-file messages.
// Offsets are from the start of the record; every layout is checked against the catalogue size.
#pragma once

#include "brivon/records/catalogue.h"

namespace brivon::link {

// Access rights (logon reply and user record).
enum Right : u32 {
  kRightSchedule = 0x1,
  kRightCancel = 0x2,
  kRightDelete = 0x4,
  kRightRoute = 0x8,
  kRightForward = 0x10,
  kRightChangePassword = 0x20,
  kRightMonitor = 0x40,
  kRightReporting = 0x100,
  kRightSchedulePriority = 0x200,
  kRightManageShared = 0x400,
  kRightSetCoverPage = 0x800,
  kRightAdministrator = 0x1000000,
  kRightLogonDisabled = 0x2000000,
  kRightRoutingEnabled = 0x4000000,
};

struct RightName {
  u32 bit;
  const char* text;
};
inline constexpr RightName kRightNames[] = {
    {kRightSchedule, "Schedule Events"},
    {kRightCancel, "Cancel Pending Faxes"},
    {kRightDelete, "Delete Received Faxes"},
    {kRightRoute, "Route In-bound Faxes"},
    {kRightForward, "Forward In-bound Faxes"},
    {kRightChangePassword, "User Can Change Password"},
    {kRightMonitor, "Monitor Devices"},
    {kRightReporting, "Reporting"},
    {kRightSchedulePriority, "Schedule w/Priority"},
    {kRightManageShared, "Manage Shared Directories"},
    {kRightSetCoverPage, "Set Cover Page"},
    {kRightAdministrator, "System Administrator Account"},
    {kRightLogonDisabled, "Account Logon Disabled"},
    {kRightRoutingEnabled, "Fax Routing Enabled"},
};

// Status the server answers to SYS_LOGON for a disabled account.
inline constexpr u32 kStatusAccountDisabled = 7;

struct LogonRec {  // SYS_LOGON
  static constexpr Text user{12, 16};
  static constexpr Text password{28, 16};
  static constexpr Field<u32> user_id{44};
  static constexpr Field<u32> rights{48};
};
static_assert(LogonRec::rights.end() <= sys_size(SYS_LOGON));

struct UserRec {  // SYS_GET_USER, SYS_PUT_USER
  static constexpr Field<u32> user_id{12};
  static constexpr Field<u32> rights{16};
  static constexpr Text user{20, 16};
  static constexpr Text full_name{36, 48};
  static constexpr Text password{84, 16};
  static constexpr Text router_id{100, 16};
  // The top bit of the first byte is the directory-changed mark, not part of the name.
  static constexpr Text default_directory{116, 36};
};
static_assert(UserRec::default_directory.end() <= sys_size(SYS_GET_USER));
static_assert(sys_size(SYS_GET_USER) == sys_size(SYS_PUT_USER));

// SYS_FIND_USER: a user's id by name, for programs that act for a user they name (the print
// monitor) and after a logon (the fax monitor). A non-zero status: the server does not know the name.
struct FindUserRec {
  static constexpr Text user{16, 16};
  static constexpr Field<u32> user_id{76};  // reply
};
static_assert(FindUserRec::user_id.end() <= sys_size(SYS_FIND_USER));

struct ServerInfoRec {  // FB_GET_SERVER_INFO reply
  static constexpr Text data_path{12, 560};
  static constexpr Text directory_path{572, 272};
};
static_assert(ServerInfoRec::directory_path.end() <= fb_size(FB_GET_SERVER_INFO) - 2);

// The acting user at the start of a faxbios body, by convention of many messages. The link stamps
// the logged-on user here in FB_FILE_OPEN and FB_FILE_CLOSE too, so a server can tell whose file
// request it is (FaxTransfer stamps the same offset of every chunk header).
inline constexpr Field<u32> kFbActingUser{8};

struct FileOpenRec {  // FB_FILE_OPEN
  static constexpr Text path{12, 80};
  static constexpr Field<u32> handle{92};
  static constexpr Field<u32> mode{96};
};
static_assert(FileOpenRec::mode.end() <= fb_size(FB_FILE_OPEN) - 2);
inline constexpr u32 kFileModeRead = 0;
inline constexpr u32 kFileModeCreate = 0x101;

struct FileTransferRec {  // FB_FILE_READ, FB_FILE_WRITE (32-byte header of FaxTransfer)
  static constexpr Field<u32> user_id{8};
  static constexpr Field<u32> handle{12};
  static constexpr Field<u16> wanted{20};     // FB_FILE_READ request; FB_FILE_WRITE: bytes that follow
  static constexpr Field<u16> delivered{22};  // FB_FILE_READ reply
};
static_assert(FileTransferRec::delivered.end() <= fb_size(FB_FILE_READ) - 2);
static_assert(fb_size(FB_FILE_READ) == 32 && fb_size(FB_FILE_WRITE) == 32);

struct FileCloseRec {  // FB_FILE_CLOSE
  static constexpr Field<u32> handle{12};
};
static_assert(FileCloseRec::handle.end() <= fb_size(FB_FILE_CLOSE) - 2);

}  // namespace brivon::link
