/*
 * Supplies the texts used when scheduling faxes and shows message boxes built from them. The
 * string table is made once, on first use, and only read afterwards. A message is put together
 * from ids: its text and caption are looked up, an optional argument is inserted, the length is
 * limited, and the finished request goes to a message service. The service set here takes
 * precedence over the link library's own; with neither, the caller gets the default answer for its
 * buttons.
 */
#include "brivon/scheduling/strings.h"

#include <atomic>
#include <string>

#include "brivon/base/text.h"
#include "brivon/scheduling/document_type.h"

namespace brivon::scheduling {
namespace {

// Only the pointer is kept, not ownership, so a service must stay alive until it has been replaced
// and no show_message call still uses it. Atomic, so setting and reading it from different threads
// is not a data race.
std::atomic<link::MessageService*> g_service{nullptr};

// Joins the names with tabs in kDocumentTypes order, so reordering that table reorders the list.
std::string type_names() {
  std::string names;
  for (const DocumentType& t : kDocumentTypes) {
    if (!names.empty()) names += '\t';
    names += t.name;
  }
  return names;
}

// Several entries hold a whole list in one text with tabs between the items; the file filters
// alternate label and pattern. Inserting or moving an item shifts the position of those behind it.
link::StringTable make_strings() {
  link::StringTable t{
      {kStrWarning, "Warning"},
      {kStrError, "Error"},
      {kStrAm, "am"},
      {kStrPm, "pm"},
      {kStrMessage, "Message"},
      {kStrNoMessage, "<No message attached>"},
      {kStrOutOfMemory, "Process cannot continue due to a memory allocation error."},
      {kStrDirectoryNotOpened, "The selected phone directory could not be opened."},
      {kStrPersonNeedsName, "You must specify a company or first name for the person entry."},
      {kStrDirectoryWriteError, "A system error occurred while writing to the phone directory."},
      {kStrDirectoryReadError, "A system error occurred while reading from the phone directory."},
      {kStrAddPerson, "&Add..."},
      {kStrSchedulerNotOpened, "The application could not open the fax scheduler process."},
      {kStrFileDialogTitle, "Schedule Fax File"},
      {kStrFileFilters,
       "All Files\t*.*\tASCII Files\t*.txt\tPaintbrush PCX\t*.pcx\tIntel DCX\t*.dcx\tCompuserve GIF\t*.gif\t"
       "TIFF (G3/G4)\t*.tif\tHPPCL 4/5\t*.pcl\tPostscript\t*.ps\tMicrosoft MG3\t*.mg3\tWindows BMP\t*.bmp"},
      {kStrDefaultExtension, "*"},
      {kStrTimeChoices, "Immediate\tNo later than\tScheduled time"},
      {kStrPriorityChoices, "Low\tNormal\tHigh\tUrgent"},
      {kStrNoDialNumber, "The destination does not contain a valid dial number."},
      {kStrNoDestinations, "No destinations have been specified."},
      {kStrNoFiles, "No files have been selected."},
      {kStrDestinationFailed, "The scheduler failed adding the destination.\n\nError %XH"},
      {kStrSubmitFailed, "The scheduler failed with the following error.\n\nError %XH"},
      {kStrSendModes, "Low res (204x98)\tHigh res (204x196)"},
      {kStrColorNotSupported,
       "The image you have selected contains a color resolution not supported by this application."},
      {kStrCoverPageChoices, "None\tDefault\tPersonal"},
      {kStrSelectOrganization, "Do you wish to select all members within the current organization?"},
      {kStrPersonNeedsFaxNumber, "You cannot schedule a destination wihtout a valid fax number."},
      {kStrNotIdentified, "The selected document could not be identified by the system."},
      {kStrLoadingDirectory, "Loading phone directory..."},
      {kStrSelectGroup, "Do you wish to select all members within the current group?"},
      {kStrDialogUnavailable,
       "The Schedule Fax dialog is not available in this build. The fax was not scheduled."},
      {kStrPriorityNotAllowed,
       "Your account may not schedule faxes above Normal priority. The fax was not scheduled."},
      {kStrCoverNameTooLong,
       "The cover page name is too long to carry a cover message. Choose another cover page or remove the message."},
  };
  // Derived from the document type table, so a type added there appears in the list without an
  // edit here.
  t.set(kStrTypeNames, type_names());
  return t;
}

// The text with argument at its first "%s" or "%X" ("%%" is one "%").
std::string format_text(std::string_view pattern, std::string_view argument) {
  std::string out;
  bool inserted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A "%" at the very end has no next character and is copied as it stands, as are other pairs
    // such as "%d".
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      // The argument goes in as given, with no hexadecimal conversion for "%X": "Error %XH" with
      // "2A" becomes "Error 2AH". A second placeholder stays in the text.
      if ((next == 's' || next == 'X') && !inserted) {
        out += argument;
        inserted = true;
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace

const link::StringTable& qplan_strings() {
  // A function-local static is initialised once even when several threads call first, and the
  // returned reference stays valid between calls.
  static const link::StringTable table = make_strings();
  return table;
}

void set_message_service(link::MessageService* service) { g_service.store(service); }

link::Answer show_message(int text_id, int caption_id, link::Buttons buttons, link::Icon icon,
                          std::optional<std::string_view> argument) {
  const link::StringTable& table = qplan_strings();
  link::MessageRequest request;
  request.text_id = text_id;
  request.caption_id = caption_id;
  // Without an argument the text is not scanned at all, so a "%%" in it would stay doubled.
  request.text = argument ? format_text(table.text(text_id), *argument) : std::string(table.text(text_id));
  // Cut after the insertion, so that a long argument counts towards the limit too.
  request.text = utf8_prefix(request.text, link::kMaxMessageText);
  request.caption = caption_id != 0 ? std::string(table.text(caption_id)) : std::string();
  request.buttons = buttons;
  request.icon = icon;
  if (argument) request.argument = std::string(*argument);
  // Loaded once into a local, so the null check and the call use the same pointer even if the
  // service is changed meanwhile.
  link::MessageService* service = g_service.load();
  if (service == nullptr) service = link::message_service();
  return service ? service->show(request) : link::default_answer(buttons);
}

}  // namespace brivon::scheduling
