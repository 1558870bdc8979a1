// View, Print, Save and Set Cover Page over one logged-on link. Results are outcomes; the
// desktop client turns them into its message boxes and the command-line client into exit codes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/events/folders.h"
#include "brivon/imaging/pixkit.h"
#include "brivon/link/link.h"
#include "brivon/platform/temp_file.h"
#include "brivon/viewing/associations.h"
#include "brivon/viewing/viewer_table.h"

namespace brivon::viewing {

// Texts of the outcomes, by their string-table numbers.
inline constexpr int kStrNoViewerAskDefault = 617;  // asked when the extension has no viewer
inline constexpr int kStrCannotRetrieve = 585;
inline constexpr int kStrCannotStartViewer = 586;
inline constexpr int kStrCannotViewErrors = 651;
inline constexpr int kStrCannotPrintErrors = 652;
inline constexpr int kStrNotSupported = 584;
inline constexpr int kStrNoSystemLogo = 647;
inline constexpr int kStrConversionFailed = 655;
inline constexpr const char* kTextNoViewerAskDefault =
    "There is no viewing application associated with the given filename extension. Would you like to launch the "
    "default viewer?";
inline constexpr const char* kTextCannotRetrieve = "The selected file could not be retrieved from the remote fax server.";
inline constexpr const char* kTextCannotStartViewer =
    "The viewing application associated with this file could not be started.";
inline constexpr const char* kTextCannotViewErrors = "You cannot view a fax that has been received with errors.";
inline constexpr const char* kTextCannotPrintErrors = "You cannot print a fax that has been received with errors.";
inline constexpr const char* kTextNotSupported =
    "The image or file you have selected is not supported by this application.";
inline constexpr const char* kTextNoSystemLogo =
    "The system cover page cannot be set because the default logo file has not been configured.";
inline constexpr const char* kTextConversionFailed = "The image sub-system failed converting the selected file.";

// Receive event flags set by viewing and printing.
inline constexpr u16 kFlagViewed = 0x0002;
inline constexpr u16 kFlagPrinted = 0x0004;

enum class Verb { Open, Print };
std::string_view verb_name(Verb verb);

// The extension a file is opened as: the text from the last "." of the hint, or of the server
// name without a hint, lower case. Only the image and document types the system knows keep
// theirs; anything else (no extension, a program, a script) opens as ".txt".
std::string viewing_extension(std::string_view server_file, std::string_view hint = {});

// A server file as a local file: the server's own path when the server is this machine (".") and
// that path is a regular file this account may read; otherwise a fresh private temporary file
// ("~" and a unique name, mode 0600) for the caller to download into.
struct LocalCopy {
  std::string path;
  platform::TempFile temp;  // empty for the file in place; removes the copy when it goes
  bool in_place() const { return temp.path().empty(); }
};
Result<LocalCopy> local_copy_for(const link::Link& link, const std::string& server_file, const std::string& extension);
// local_copy_for() and, unless in place, the download (get_server_file) into it.
Result<LocalCopy, link::LinkError> fetch_server_file(link::Link& link, const std::string& server_file,
                                                     const std::string& extension);

enum class ViewFailure {
  NoViewer,        // no viewer for the extension (and the ".txt" one was declined or missing)
  TableFull,       // every viewer slot is taken
  LocalFile,       // no temporary file could be made (link.detail: why)
  Download,        // the copy from the server failed (link: the link's outcome)
  Start,           // the viewer could not be started (detail)
  EventUnreadable, // the receive event could not be read (link)
  ReceivedWithErrors,
};

struct ViewError {
  ViewFailure kind = ViewFailure::NoViewer;
  link::LinkError link = {};
  std::string detail = {};
};

struct ViewContext {
  link::Link& link;
  const AssociationStore& store;
  ViewerTable& viewers;
  // String 617: true to open the file with the ".txt" viewer. Unset: no.
  std::function<bool()> ask_default_viewer = {};
  // Around the download (the wait cursor); true before, false after.
  std::function<void(bool)> busy = {};
};

// ViewServerFile: finds the viewer, copies the file unless it is in place, starts the viewer in
// a slot of the table.
Result<void, ViewError> view_server_file(ViewContext& context, const std::string& server_file,
                                         std::string_view extension_hint, Verb verb);

// View and Print of a received fax: reads the event by id, refuses one received with errors,
// marks it viewed (0x0002) or printed (0x0004) on the server, then views its image file. The
// mark stays when the viewer then fails; `event` holds the flags as marked.
struct ReceivedView {
  events::ReceiveEvent event;
  Result<void, ViewError> viewer;
};
Result<ReceivedView, ViewError> view_received_fax(ViewContext& context, u16 event_id, Verb verb);

// --- Save ---

// In the order of the save dialog's type list.
enum class SaveFormat { Dcx, Pcx, TiffG3, TiffG4 };
struct SaveFormatInfo {
  SaveFormat format;
  const char* name;       // "DCX", "PCX", "TIFF G3", "TIFF G4"
  const char* extension;  // ".dcx", ".pcx", ".tif"
  int file_type;          // ImgCopyFile's file type
  u16 compression;
};
const SaveFormatInfo& save_format_info(SaveFormat format);

enum class SaveFailure {
  EventUnreadable,  // the receive event could not be read (link)
  Download,         // the server's file could not be copied (link)
  Convert,          // the image library failed (image_result) or the result could not be put in place
};
struct SaveError {
  SaveFailure kind = SaveFailure::Convert;
  link::LinkError link = {};
  int image_result = 0;
};

// Converts a local image file into destination with ImgCopyFile; destination appears whole or not
// at all (written beside it, then renamed).
Result<void, SaveError> convert_image(const std::string& source, const std::string& destination, SaveFormat format,
                                      ImgProgressProc progress = nullptr);
// The server's image file into destination: fetch_server_file() and convert_image().
Result<void, SaveError> save_server_image(link::Link& link, const std::string& server_file,
                                          const std::string& destination, SaveFormat format,
                                          ImgProgressProc progress = nullptr);
// Save of a received fax: reads the event by id, then save_server_image() of its image file.
Result<void, SaveError> save_received_fax(link::Link& link, u16 event_id, const std::string& destination,
                                          SaveFormat format, ImgProgressProc progress = nullptr);

// --- Set Cover Page ---

struct CoverAccount {
  u32 user_id = 0;
  std::string user_name;
};

enum class CoverFailure {
  NotAnImage,        // 584: the image library cannot open the chosen file
  ConfigUnreadable,  // SYS_GET_CONFIG failed (link)
  NoSystemLogo,      // 647: the system's logo name is empty or "None"
  Upload,            // put_server_file failed (link)
};
struct CoverError {
  CoverFailure kind = CoverFailure::Upload;
  link::LinkError link = {};
};

// The server's name of an account's logo: data path, "LOGO\", then the system's default logo name
// (user ids 0 and 1) or the user name and ".lgo".
std::string logo_server_name(std::string_view data_path, const CoverAccount& account, std::string_view default_logo);

// Uploads image_path as the account's logo; returns the server name it went to.
Result<std::string, CoverError> set_cover_page(link::Link& link, std::string_view data_path,
                                               const CoverAccount& account, const std::string& image_path);

}  // namespace brivon::viewing
