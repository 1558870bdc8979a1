/*
 * Brings fax images from the server to this machine to view, print or save them, and uploads the
 * logo for cover pages. Viewing a received fax reads and marks its event, prepares a local path,
 * finds a viewer for it, downloads the file and hands both to the viewer table. Saving downloads
 * to a temporary copy and converts that into the destination. A LocalCopy owns its temporary file
 * until a viewer starts, when the ownership passes to the table. Failures come back in each
 * operation's own error type, with the link's error inside where there is one.
 */
#include "brivon/viewing/received_fax.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "brivon/base/text.h"
#include "brivon/events/codes.h"
#include "brivon/records/config.h"

namespace brivon::viewing {
namespace {

constexpr int kErrLocal = 1;

// The file kinds a viewer of their own may open: the fax images and documents the system makes
// and accepts. Anything else could be a program or a script, and opens as text.
constexpr std::array<std::string_view, 8> kViewableExtensions{".tif", ".tiff", ".dcx", ".pcx",
                                                              ".mg3", ".bmp",  ".pdf", ".txt"};

// save_format_info uses the enum value as the index, so the rows must stay in the order of
// SaveFormat.
constexpr std::array<SaveFormatInfo, 4> kSaveFormats{{
    {SaveFormat::Dcx, "DCX", ".dcx", IMG_DCX, COMP_PCX},
    {SaveFormat::Pcx, "PCX", ".pcx", IMG_PCX, COMP_PCX_FILE},
    {SaveFormat::TiffG3, "TIFF G3", ".tif", IMG_TIFF_II, COMP_G3},
    {SaveFormat::TiffG4, "TIFF G4", ".tif", IMG_TIFF_II, COMP_G4},
}};

// Only an absolute path counts, so a server's name is not matched by chance against the client's
// working folder. stat follows symbolic links, so a link to a regular file is accepted.
bool readable_local_file(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

link::LinkError local_file_error(const Error& e) { return {link::LinkFailure::LocalFile, 0, e.text()}; }

// A folder read's error (its code is the failed request's status) as the link's outcome.
link::LinkError event_error(const Error& e) {
  // A lost connection is told apart from a request the server refused; the status is kept in both
  // cases.
  const u32 status = u32(e.code);
  return {events::is_broken_connection(status) ? link::LinkFailure::Broken : link::LinkFailure::ServerStatus, status,
          e.message};
}

// Reports true at once and false when the scope ends, also on an early return. It keeps only a
// reference, so the function must outlive it; an empty function is skipped.
class Busy {
 public:
  explicit Busy(const std::function<void(bool)>& f) : f_(f) {
    if (f_) f_(true);
  }
  ~Busy() {
    if (f_) f_(false);
  }

 private:
  const std::function<void(bool)>& f_;
};

}  // namespace

// DesktopAssociations::verb_command compares "open" exactly, so this spelling must match it.
std::string_view verb_name(Verb verb) { return verb == Verb::Print ? "print" : "open"; }

// A given hint replaces the server's name entirely. The folder part is cut first, so a dot in a
// folder does not count: D:\A.B\0001.TIF gives ".tif", while D:\A.B\0001 and run.exe both give
// ".txt".
std::string viewing_extension(std::string_view server_file, std::string_view hint) {
  const std::string_view source = hint.empty() ? server_file : hint;
  const size_t name_start = source.find_last_of("\\/");
  const std::string_view name = name_start == std::string_view::npos ? source : source.substr(name_start + 1);
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string_view::npos ? std::string() : to_lower_ascii(name.substr(dot));
  for (std::string_view known : kViewableExtensions)
    if (ext == known) return ext;
  return ".txt";
}

Result<LocalCopy> local_copy_for(const link::Link& link, const std::string& server_file, const std::string& extension) {
  // Used in place with an empty TempFile, so nothing is removed later and the server's own file
  // stays.
  if (link.server_name() == "." && readable_local_file(server_file)) return LocalCopy{server_file, {}};
  auto temp = platform::TempFile::create("~", extension);
  if (!temp) return temp.error();
  // The members are initialized in order, so the path is read before the temporary file is moved
  // away.
  LocalCopy copy{temp->path(), std::move(*temp)};
  return copy;
}

Result<LocalCopy, link::LinkError> fetch_server_file(link::Link& link, const std::string& server_file,
                                                     const std::string& extension) {
  auto copy = local_copy_for(link, server_file, extension);
  if (!copy) return local_file_error(copy.error());
  if (!copy->in_place())
    if (auto got = link.get_server_file(server_file, copy->path); !got) return got.error();  // the copy goes with it
  return std::move(*copy);
}

Result<void, ViewError> view_server_file(ViewContext& c, const std::string& server_file,
                                         std::string_view extension_hint, Verb verb) {
  // Tested first so that a full table costs neither a temporary file nor a download. start() can
  // still report TableFull, which is handled below.
  if (!c.viewers.has_free_slot()) return ViewError{ViewFailure::TableFull};
  const std::string extension = viewing_extension(server_file, extension_hint);
  auto copy = local_copy_for(c.link, server_file, extension);
  if (!copy) return ViewError{ViewFailure::LocalFile, local_file_error(copy.error())};
  // The command contains the path, so the copy must have its name by now. Its content is fetched
  // only once a viewer is known.
  auto command = find_viewer(c.store, extension, verb_name(verb), copy->path);
  if (!command) {
    if (!c.ask_default_viewer || !c.ask_default_viewer()) return ViewError{ViewFailure::NoViewer};
    // Only the choice of program changes here; the copy keeps the name and extension it was
    // created with.
    command = find_viewer(c.store, ".txt", verb_name(verb), copy->path);
    if (!command) return ViewError{ViewFailure::NoViewer};
  }
  if (!copy->in_place()) {
    // The block limits the busy state to the download; it is over before the viewer starts.
    Busy busy(c.busy);
    if (auto got = c.link.get_server_file(server_file, copy->path); !got)
      return ViewError{ViewFailure::Download, got.error()};
  }
  // From here the table answers for removing the file, also when the start fails. For a file used
  // in place the moved TempFile is empty.
  auto started = c.viewers.start(*command, std::move(copy->temp));
  if (!started) {
    const bool full = started.error().kind == StartFailure::TableFull;
    return ViewError{full ? ViewFailure::TableFull : ViewFailure::Start, {}, started.error().detail};
  }
  return {};
}

Result<ReceivedView, ViewError> view_received_fax(ViewContext& c, u16 event_id, Verb verb) {
  auto event = events::read_receive_event(c.link, event_id);
  if (!event) return ViewError{ViewFailure::EventUnreadable, event_error(event.error())};
  // Refused before anything is marked; the mark then reads the event afresh, as every change does.
  if (event->status != events::kStatusDone) return ViewError{ViewFailure::ReceivedWithErrors};
  // The mark is set before the viewer is tried and is not taken back if that fails. ReceivedView
  // therefore carries the marked event and the outcome of viewing side by side.
  auto marked = events::mark_receive_event(c.link, event_id, verb == Verb::Print ? kFlagPrinted : kFlagViewed);
  if (!marked)
    return ViewError{ViewFailure::EventUnreadable, event_error(marked.error())};
  ReceivedView out{marked->event, view_server_file(c, marked->event.image_file, {}, verb)};
  return out;
}

const SaveFormatInfo& save_format_info(SaveFormat format) { return kSaveFormats[size_t(format)]; }

Result<void, SaveError> convert_image(const std::string& source, const std::string& destination, SaveFormat format,
                                      ImgProgressProc progress) {
  const SaveFormatInfo& f = save_format_info(format);
  ImgParams params{};
  params.compression = f.compression;
  params.fill_order = 1;
  params.res_unit = 2;
  // Beside the target, so that the rename cannot cross file systems.
  const std::string partial = destination + ".partial-" + std::to_string(::getpid());
  const int rc = ImgCopyFile(partial.c_str(), source.c_str(), f.file_type, &params, progress);
  std::error_code ec;
  if (rc != 0) {
    std::filesystem::remove(partial, ec);
    return SaveError{SaveFailure::Convert, {}, rc};
  }
  std::filesystem::rename(partial, destination, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return SaveError{SaveFailure::Convert, {link::LinkFailure::LocalFile, 0, destination}, IMGERR_CREATE};
  }
  return {};
}

Result<void, SaveError> save_server_image(link::Link& link, const std::string& server_file,
                                          const std::string& destination, SaveFormat format, ImgProgressProc progress) {
  // The copy has to live until the conversion has read it, so it stays in a local variable up to
  // the return.
  auto copy = fetch_server_file(link, server_file, ".tif");
  if (!copy) return SaveError{SaveFailure::Download, copy.error()};
  return convert_image(copy->path, destination, format, progress);
}

// Neither checks the event's status nor marks it, unlike view_received_fax.
Result<void, SaveError> save_received_fax(link::Link& link, u16 event_id, const std::string& destination,
                                          SaveFormat format, ImgProgressProc progress) {
  auto event = events::read_receive_event(link, event_id);
  if (!event) return SaveError{SaveFailure::EventUnreadable, event_error(event.error())};
  return save_server_image(link, event->image_file, destination, format, progress);
}

std::string logo_server_name(std::string_view data_path, const CoverAccount& account, std::string_view default_logo) {
  std::string name(data_path);
  name += "LOGO\\";
  if (account.user_id <= 1) return name + std::string(default_logo);
  return name + account.user_name + ".lgo";
}

Result<std::string, CoverError> set_cover_page(link::Link& link, std::string_view data_path,
                                               const CoverAccount& account, const std::string& image_path) {
  // Opened only to learn whether it is an image the library can read, before the server is asked
  // for anything.
  ImgFile* img = ImgOpenFile(image_path.c_str(), IMG_NONE, 0);
  if (!img) return CoverError{CoverFailure::NotAnImage};
  ImgCloseFile(img);
  std::array<u8, link::sys_size(link::SYS_GET_CONFIG)> r{};
  const u32 status = link.sys_request(r, link::SYS_GET_CONFIG);
  if (status != 0) {
    auto outcome = link.outcome(status, "SYS_GET_CONFIG");
    // outcome() turns the status into a link error; should it report success for a status that is
    // not 0, the error stays empty.
    return CoverError{CoverFailure::ConfigUnreadable, outcome ? link::LinkError{} : outcome.error()};
  }
  const std::string logo = get_text(r, link::ConfigRec::default_logo.at, link::ConfigRec::default_logo.width);
  // The system's logo (user 1, and user 0, which would otherwise name the folder itself) needs a
  // configured name.
  if (account.user_id <= 1 && (logo.empty() || equals_ignore_case(logo, "None")))
    return CoverError{CoverFailure::NoSystemLogo};
  // For users above 1 the configured logo plays no part, so a missing one does not stop them.
  std::string server_name = logo_server_name(data_path, account, logo);
  if (auto put = link.put_server_file(image_path, server_name); !put) return CoverError{CoverFailure::Upload, put.error()};
  return server_name;
}

}  // namespace brivon::viewing
