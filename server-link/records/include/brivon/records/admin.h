// Field layouts of the administration messages of the system channel: accounts and routing
// profiles, devices and their capabilities, the service settings, service control and the event
// log, mail gateways and CSI routes; and the two faxbios messages the administrator sends
// (FB_SET_DEVICE_MODE, FB_CONFIG_CHANGED). The configuration record itself is in config.h.
// Offsets count from the first byte of the record (header included).
#pragma once

#include "brivon/records/catalogue.h"
#include "brivon/records/config.h"
#include "brivon/records/link.h"

namespace brivon::link {

// Single-byte fields (the capability flags).
inline u8 get(std::span<const u8> r, Field<u8> f) { return r[f.at]; }
inline void put(std::span<u8> r, Field<u8> f, u8 v) { r[f.at] = v; }

// The status a server answers a request the account lacks the right for.
inline constexpr u32 kStatusNoRight = 5;

// Key-only requests: SYS_DELETE_USER, SYS_DELETE_DEVICE, SYS_DELETE_GATEWAY, SYS_DELETE_CSI_ROUTE.
struct DeleteRec {
  static constexpr Field<u32> key{12};
};
static_assert(DeleteRec::key.end() <= sys_size(SYS_DELETE_USER));
static_assert(sys_size(SYS_DELETE_USER) == 32 && sys_size(SYS_DELETE_DEVICE) == 32 &&
              sys_size(SYS_DELETE_GATEWAY) == 32 && sys_size(SYS_DELETE_CSI_ROUTE) == 32);

// --- Accounts ---

struct EnumUsersRec {  // SYS_ENUM_USERS
  static constexpr Field<u32> cursor{12};  // request: the user id of the previous reply, 0 first
  static constexpr Field<u32> kind{16};    // request: always kEnumUsersKind
  static constexpr Field<u32> user_id{20};
  static constexpr Text user{24, 16};
  static constexpr Text full_name{40, 48};
};
static_assert(EnumUsersRec::full_name.end() <= sys_size(SYS_ENUM_USERS));
inline constexpr u32 kEnumUsersKind = 1;

struct CreateUserRec {  // SYS_CREATE_USER
  static constexpr Field<u32> kind{12};  // always kCreateUserKind
  static constexpr Field<u32> rights{16};
  static constexpr Text user{20, 16};
  static constexpr Text full_name{36, 48};
  static constexpr Text password{84, 16};
  static constexpr Text router_id{100, 16};
  static constexpr Field<u32> new_user_id{136};  // reply
};
static_assert(CreateUserRec::new_user_id.end() <= sys_size(SYS_CREATE_USER));
inline constexpr u32 kCreateUserKind = 1;

struct DefaultRightsRec {  // SYS_GET_DEFAULT_RIGHTS reply, SYS_PUT_DEFAULT_RIGHTS request
  static constexpr Field<u32> rights{12};
};
static_assert(DefaultRightsRec::rights.end() <= sys_size(SYS_GET_DEFAULT_RIGHTS));
static_assert(sys_size(SYS_GET_DEFAULT_RIGHTS) == sys_size(SYS_PUT_DEFAULT_RIGHTS));

struct RoutingRec {  // SYS_GET_ROUTING (request: the user id), SYS_PUT_ROUTING
  static constexpr Field<u32> user_id{12};
  static constexpr Text router_id{16, 16};
  static constexpr Field<u32> flags{32};
  static constexpr Field<u32> print_driver{36};
  static constexpr Field<u32> print_form{40};
  static constexpr Field<u32> print_quality{44};
  static constexpr Text print_path{48, 80};
  static constexpr Field<u32> gateway_id{128};  // i32 on the wire; kNoGateway for none
  static constexpr Text mail_address{132, 80};
  static constexpr Field<u32> image_format{212};
  static constexpr Field<u32> text_format{216};
  static constexpr Text forward_number{220, 80};  // at most kMaxForwardNumber characters
};
static_assert(RoutingRec::forward_number.end() == sys_size(SYS_GET_ROUTING));
static_assert(sys_size(SYS_GET_ROUTING) == sys_size(SYS_PUT_ROUTING));
inline constexpr size_t kMaxForwardNumber = 63;
inline constexpr u32 kNoGateway = 0xFFFFFFFFu;  // -1

enum RoutingFlag : u32 {
  kRoutingNewAccount = 0x1,  // set for every new account; the server's meaning
  kRoutingPrint = 0x2,
  kRoutingMail = 0x4,
  kRoutingForward = 0x10,
  kRoutingAttachImage = 0x100,
  kRoutingAttachText = 0x200,
};

// The table texts of the routing profile, by stored value.
inline constexpr const char* kPrintDrivers[] = {"HP LaserJet", "Postscript", "Epson", "Xionics"};
inline constexpr const char* kPrintForms[] = {"Letter", "Legal", "A4", "Auto", "Auto (US)"};
inline constexpr const char* kPrintQualities[] = {"Low", "High"};
inline constexpr const char* kScannedTextFormats[] = {"ASCII", "ASCII w/Line Break", "Microsoft Word 2.0",
                                                      "Microsoft Word 6.0", "Rich Text Format (RTF)"};

// Fax image formats: the attachment format of a routing profile and the low 16 bits of the
// configuration's receive image format. Code 1 does not exist.
enum ImageFormat : u32 { kImageDcx = 0, kImageTiffG3 = 2, kImageTiffG4 = 3, kImageTiffMh = 4 };
inline constexpr u32 kImageFormatCodes[] = {kImageDcx, kImageTiffG3, kImageTiffG4, kImageTiffMh};
inline constexpr const char* kAttachmentFormatNames[] = {"Intel (DCX)", "TIFF (Group 3)", "TIFF (Group 4)",
                                                         "TIFF (MH)"};
inline constexpr const char* kReceiveFormatNames[] = {"Intel DCX", "TIFF (Group 3)", "TIFF (Group 4)", "TIFF (MH)"};

// --- Devices ---

struct DeviceRec {  // SYS_CREATE_DEVICE, SYS_GET_DEVICE (request: the number), SYS_PUT_DEVICE
  static constexpr Field<u32> number{12};  // 0 when creating
  static constexpr Field<u32> line_count{20};
  static constexpr Field<u32> flags{24};
  static constexpr Field<u32> io_address{28};
  static constexpr Field<u32> irq{32};
  static constexpr Field<u32> dma{36};
  static constexpr Field<u32> answer_rings{44};
  static constexpr Field<u32> dial_tone_wait{48};
  static constexpr Field<u32> carrier_wait{52};
  static constexpr Field<u32> comma_delay{56};
  static constexpr Field<u32> dtmf_duration{60};
  static constexpr Field<u32> flow_control{64};
  static constexpr Field<u32> host_speed{68};
  static constexpr Field<u32> modem_speeds{72};
  static constexpr Field<u32> speaker_mode{76};
  static constexpr Field<u32> volume{80};
  static constexpr Field<u32> did_mode{84};
  static constexpr Field<u32> routing_digits{88};
  static constexpr Field<u32> routing_user{92};
  static constexpr Field<u32> line_routing{96};
  static constexpr Text name{100, 48};
  static constexpr Text type{148, 24};
  static constexpr Text family{172, 32};
  static constexpr Text csi{204, 40};  // at most kMaxCsi characters
};
static_assert(DeviceRec::csi.end() == sys_size(SYS_GET_DEVICE));
static_assert(sys_size(SYS_GET_DEVICE) == sys_size(SYS_PUT_DEVICE) && sys_size(SYS_GET_DEVICE) == sys_size(SYS_CREATE_DEVICE));
inline constexpr size_t kMaxCsi = 20;

enum DeviceFlag : u32 {
  kDeviceOnline = 0x1,
  kDeviceTransmit = 0x2,
  kDeviceReceive = 0x4,
  kDeviceDtmf = 0x8,
  kDeviceNew = 0x10,  // set on new devices; the server's meaning
  kDeviceDialTone = 0x20,
  kDevicePolling = 0x80,
  kDeviceCallProgress = 0x100,
  kDeviceEcm = 0x200,
  kDeviceToneDialing = 0x400,  // clear: pulse
};
// What a new device starts with: receive, 0x10, dial tone, call progress, ECM, tone; off-line.
inline constexpr u32 kNewDeviceFlags = 0x734;

enum LineRoutingFlag : u32 { kLineRoutingEnabled = 0x1, kLineRoutingIgnoreDefault = 0x2 };

inline constexpr const char* kSpeakerModes[] = {"Always Off", "On Until Carrier", "Always On"};
inline constexpr const char* kVolumes[] = {"Low", "High"};
inline constexpr const char* kDidModes[] = {"None", "Wink", "Delay", "Immediate", "T1 Ground", "T1 Loop", "T1 Wink"};
inline constexpr u32 kHostSpeeds[] = {2400, 4800, 7200, 9600, 12000, 14400, 19200, 38400};

// Modem speeds: bit n allows (n + 1) x 2,400 bits per second.
constexpr u32 modem_speed_of_bit(unsigned n) { return (n + 1) * 2400; }
// The bit of a speed that is a multiple of 2,400 from 2,400 to 76,800; 0 for any other speed.
constexpr u32 modem_speed_bit(u32 bps) {
  return (bps != 0 && bps % 2400 == 0 && bps / 2400 <= 32) ? 1u << (bps / 2400 - 1) : 0;
}
// The highest speed the bits allow; 0 when none.
constexpr u32 highest_modem_speed(u32 bits) {
  for (unsigned n = 32; n-- > 0;)
    if (bits & (1u << n)) return modem_speed_of_bit(n);
  return 0;
}
// The bits of every speed in supported up to and including bps.
constexpr u32 modem_speeds_up_to(u32 supported, u32 bps) {
  u32 bits = 0;
  for (unsigned n = 0; n < 32; ++n)
    if ((supported & (1u << n)) && modem_speed_of_bit(n) <= bps) bits |= 1u << n;
  return bits;
}
static_assert(modem_speeds_up_to(0x3F, 12000) == 0x1F && highest_modem_speed(0x0F) == 9600);

struct EnumDevicesRec {  // SYS_ENUM_DEVICES
  static constexpr Field<u32> ordinal{12};
  static constexpr Field<u32> number{20};
  static constexpr Field<u32> flags{24};
  static constexpr Field<u32> line_count{28};
  static constexpr Text name{32, 48};
  static constexpr Text type{80, 24};
  static constexpr Text csi{104, 40};
};
static_assert(EnumDevicesRec::csi.end() == sys_size(SYS_ENUM_DEVICES));

struct EnumDeviceTypesRec {  // SYS_ENUM_DEVICE_TYPES
  static constexpr Field<u32> ordinal{12};
  static constexpr Field<u32> kind{16};  // request: always kEnumDeviceTypesKind
  static constexpr Text display_name{36, 48};
  static constexpr Text type{84, 24};
};
static_assert(EnumDeviceTypesRec::type.end() <= sys_size(SYS_ENUM_DEVICE_TYPES));
inline constexpr u32 kEnumDeviceTypesKind = 16;

struct CapabilitiesRec {  // SYS_GET_CAPABILITIES (request: the type name only)
  static constexpr Field<u8> flags{12};
  static constexpr Field<u8> address_flags{13};
  static constexpr Field<u32> modem_speeds{16};
  static constexpr Field<u32> lines{20};
  static constexpr Field<u32> base_address{24};
  static constexpr Text display_name{28, 48};
  static constexpr Text type{76, 24};
  static constexpr Text family{100, 32};
  static constexpr size_t kIrqs = 132;        // u8[16], ended by 0
  static constexpr size_t kDmas = 148;        // u8[16], ended by 0
  static constexpr size_t kAddresses = 164;   // u16[64], ended by 0
  static constexpr size_t kParagraphs = 292;  // u16[64] (address / 16), ended by 0
  static constexpr size_t kByteChoices = 16;
  static constexpr size_t kWordChoices = 64;
};
static_assert(CapabilitiesRec::kParagraphs + 2 * CapabilitiesRec::kWordChoices <= sys_size(SYS_GET_CAPABILITIES));

enum CapabilityFlag : u8 {
  kCapAddressList = 0x1,
  kCapIrqList = 0x2,
  kCapDmaList = 0x4,
  kCapParagraphList = 0x8,
  kCapDtmf = 0x10,
  kCapDid = 0x20,
  kCapSerial = 0x40,  // serial fax modem: host speed and flow control apply; the "Serial" service
};
enum AddressFlag : u8 { kAddressFixedFurtherLines = 0x2, kAddressRelative = 0x4 };

// --- Service settings, service control and the event log ---

struct ServiceRec {  // SYS_GET_SERVICE reply, SYS_PUT_SERVICE request
  static constexpr Field<u32> notify{12};
  static constexpr Field<u32> send_interval{16};
  static constexpr Field<u32> receive_interval{20};
  static constexpr Field<u32> csi_routing{24};  // bit 0: CSI routing on
  static constexpr Field<u32> device_state{28};
  static constexpr Field<u32> account_count{32};
  static constexpr Text send_message{44, 80};
  static constexpr Text error_message{124, 80};
  static constexpr Text receive_message{204, 80};
};
static_assert(ServiceRec::receive_message.end() <= sys_size(SYS_GET_SERVICE));
static_assert(sys_size(SYS_GET_SERVICE) == sys_size(SYS_PUT_SERVICE));
inline constexpr u32 kCsiRoutingOn = 0x1;

// Device configuration state.
enum DeviceState : u32 {
  kDeviceStateClean = 0,      // nothing pending
  kDeviceStateChanged = 1,    // device settings changed since the last restart
  kDeviceStateRestarted = 2,  // services restarted, outcome not yet checked
};

struct ServiceControlRec {  // SYS_SERVICE_CONTROL
  static constexpr Field<u32> operation{12};
  static constexpr Text service{20, 48};
};
static_assert(ServiceControlRec::service.end() == sys_size(SYS_SERVICE_CONTROL));
inline constexpr u32 kServiceStop = 1;
inline constexpr u32 kServiceStart = 6;
inline constexpr const char* kManagerService = "FaxManager";
inline constexpr const char* kDriverService = "$devfax0";
inline constexpr const char* kSerialService = "Serial";

struct EventLogRec {  // SYS_READ_EVENT_LOG
  static constexpr Field<u32> ordinal{12};
  static constexpr Field<u32> kind{16};  // request: always kEventLogKind
  static constexpr Field<u32> count{20};
  static constexpr Field<u32> entry_type{24};
  static constexpr Field<u32> code{28};
  static constexpr Text log_name{32, 32};  // request: kApplicationLog
  static constexpr Text source{32, 32};    // reply: the source name, where the request had the log name
  static constexpr Text message{64, 528};
};
static_assert(EventLogRec::message.end() == sys_size(SYS_READ_EVENT_LOG));
inline constexpr u32 kEventLogKind = 2;
inline constexpr const char* kApplicationLog = "Application";
inline constexpr u32 kEventTypeError = 1;
inline constexpr u32 kEventManagerStarted = 1;
inline constexpr u32 kEventManagerStopped = 2;

struct DeviceModeRec {  // FB_SET_DEVICE_MODE
  static constexpr Field<u16> device{12};  // the device number + 1
  static constexpr Field<u16> mode{14};
};
static_assert(DeviceModeRec::mode.end() <= fb_size(FB_SET_DEVICE_MODE) - 2);
// The mode bits say what is off, where the device flags say what is on.
enum DeviceModeBit : u16 { kModeTransmitOff = 0x2, kModeReceiveOff = 0x4, kModeOffline = 0x8 };
constexpr u16 device_mode_bits(u32 device_flags) {
  u16 m = 0;
  if (!(device_flags & kDeviceTransmit)) m |= kModeTransmitOff;
  if (!(device_flags & kDeviceReceive)) m |= kModeReceiveOff;
  if (!(device_flags & kDeviceOnline)) m |= kModeOffline;
  return m;
}
static_assert(device_mode_bits(kDeviceOnline | kDeviceTransmit | kDeviceReceive) == 0);
static_assert(device_mode_bits(0) == 0xE);

// FB_CONFIG_CHANGED: the header only; bytes 8 to 15 stay zero.
static_assert(fb_size(FB_CONFIG_CHANGED) == 24);

// --- Configuration (the record is ConfigRec, config.h) ---

inline constexpr u32 kReceiveFormatMsbFirst = 0x10000;  // bit 16, TIFF formats only
inline constexpr const char* kDateFormats[] = {"MM/DD/YY", "DD/MM/YY"};
inline constexpr const char* kTimeFormats[] = {"HH:MM (12)", "HH:MM (24)"};
// The time format is stored as 12 or 24: index x 12 + 12; a stored value selects value / 12 - 1.
constexpr u32 time_format_value(unsigned index) { return index * 12 + 12; }
constexpr int time_format_index(u32 stored) { return int(stored / 12) - 1; }
static_assert(time_format_value(1) == 24 && time_format_index(24) == 1 && time_format_index(12) == 0);

// --- Mail gateways ---

struct GatewayRec {  // SYS_CREATE_GATEWAY (reply: the id), SYS_GET_GATEWAY (request: the id), SYS_PUT_GATEWAY
  static constexpr Field<u32> id{12};
  static constexpr Field<u32> flags{16};
  static constexpr Field<u32> interval{20};  // minutes, 1 to 1000
  static constexpr Field<u32> transport{24};
  static constexpr Text display_name{28, 48};
  static constexpr Text name{76, 32};  // upper case
  static constexpr Text password{108, 32};
  static constexpr Text server_path{140, 80};
};
static_assert(GatewayRec::server_path.end() <= sys_size(SYS_GET_GATEWAY));
static_assert(sys_size(SYS_GET_GATEWAY) == sys_size(SYS_PUT_GATEWAY) && sys_size(SYS_GET_GATEWAY) == sys_size(SYS_CREATE_GATEWAY));

enum GatewayFlag : u32 {
  kGatewayOnline = 0x1,
  kGatewayTransmit = 0x2,
  kGatewayReceive = 0x4,
  kGatewayAuthenticate = 0x8,
  kGatewayCoverPage = 0x10,
  kGatewayMessageOnCover = 0x20,
};
inline constexpr u32 kNewGatewayFlags = kGatewayTransmit | kGatewayReceive;  // off-line
inline constexpr u32 kNewGatewayInterval = 15;
inline constexpr u32 kNewGatewayTransport = 3;
inline constexpr const char* kMailTransports[] = {"cc:Mail", "Lotus Notes", "Microsoft Exchange",
                                                  "Microsoft Mail", "Novell MHS SMF 70", "Novell MHS SMF 71"};

struct EnumGatewaysRec {  // SYS_ENUM_GATEWAYS
  static constexpr Field<u32> ordinal{12};
  static constexpr Field<u32> id{16};
  static constexpr Field<u32> flags{20};
  static constexpr Text display_name{28, 48};
  static constexpr Text name{76, 32};
};
static_assert(EnumGatewaysRec::name.end() <= sys_size(SYS_ENUM_GATEWAYS));

// --- CSI routes ---

// In the enumeration the CSI sits at +24; in SYS_GET_CSI_ROUTE and SYS_PUT_CSI_ROUTE at +20.
struct EnumCsiRoutesRec {  // SYS_ENUM_CSI_ROUTES
  static constexpr Field<u32> ordinal{12};
  static constexpr Field<u32> association{16};
  static constexpr Field<u32> user_id{20};
  static constexpr Text csi{24, 40};
};
static_assert(EnumCsiRoutesRec::csi.end() == sys_size(SYS_ENUM_CSI_ROUTES));

struct CsiRouteRec {  // SYS_GET_CSI_ROUTE, SYS_PUT_CSI_ROUTE
  static constexpr Field<u32> association{12};
  static constexpr Field<u32> user_id{16};  // SYS_PUT_CSI_ROUTE request
  static constexpr Text csi{20, 40};
};
static_assert(CsiRouteRec::csi.end() == sys_size(SYS_GET_CSI_ROUTE));
static_assert(sys_size(SYS_GET_CSI_ROUTE) == sys_size(SYS_PUT_CSI_ROUTE));

}  // namespace brivon::link
