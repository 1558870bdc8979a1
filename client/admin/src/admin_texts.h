// The administration windows' own texts, as the server's administrators know them.
#pragma once

namespace brivon::client::admin::text {

// Being inline, each constant is one shared object for all the units that include it; being
// constexpr, the pointer is as fixed as the text it points to.
inline constexpr const char* kWarning = "Warning";
// Caption for a refusal: abortDevice puts it over the message that a fax event could not be
// cancelled.
inline constexpr const char* kError = "Error";

inline constexpr const char* kNoLogonName = "A user account cannot be created without a valid logon name.";
// The %s stays in the text as it is until a formatter replaces it, so this must not reach a
// message box directly.
inline constexpr const char* kRemoveAccount = "Remove user account %s from system?";
inline constexpr const char* kRemoveAccountCaption = "Remove Account";
inline constexpr const char* kLoadingProfiles = "Loading profiles...";

inline constexpr const char* kRemoveDevice = "Remove fax device %s from system?";
inline constexpr const char* kRemoveDeviceCaption = "Remove Device";
// The adjacent literals are joined into one string with nothing between them, so the space before
// each closing quote is what keeps the words apart at the break.
inline constexpr const char* kRestartQuestion =
    "Changes have been made to your fax device settings. Would you like to re-start the device manager "
    "service now?";
inline constexpr const char* kDeviceSettingsCaption = "Device Settings";
inline constexpr const char* kDeviceNotAdded = "The fax hardware device could not be added to the system.";
// DeviceSettingsSheet fills %s with the type of the device, not with its name, and shows the text
// when it is built without capabilities; its OK button is disabled then.
inline constexpr const char* kNoCapabilities =
    "The capabilities cannot be retrieved for the %s device. You will not be able to configure this device "
    "remotely.";
inline constexpr const char* kNoCapabilitiesCaption = "Device Capabilities Error";
inline constexpr const char* kModeNotSet = "The device mode could not be set for the selected channel.";
inline constexpr const char* kDriverNotStarted = "The fax device driver could not be started.";
inline constexpr const char* kManagerNotStarted = "The Fax Device Manager could not be started.";
inline constexpr const char* kRestarted =
    "The fax services have been re-started and you will now be logged off the system. Some devices may take "
    "several minutes to intialize which will prohibit users from logging into the system until initialization "
    "is complete.";
inline constexpr const char* kSearchingEventLog = "Searching event log...";
inline constexpr const char* kFaxDeviceManager = "Fax Device Manager";
inline constexpr const char* kStopping = "Stopping...";

inline constexpr const char* kNoGatewayName = "A mail gateway cannot be created without a valid gateway name.";
inline constexpr const char* kRemoveGateway = "Remove mail gateway %s from system?";
inline constexpr const char* kRemoveGatewayCaption = "Remove Gateway";
inline constexpr const char* kRemoveCsi = "Remove %s from CSI database?";
inline constexpr const char* kRemoveCsiCaption = "Remove CSI";
inline constexpr const char* kNone = "None";

}  // namespace brivon::client::admin::text
