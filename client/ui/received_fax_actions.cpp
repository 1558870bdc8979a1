/*
 * Carries out the user's commands on received faxes: view, print, save and set a cover page, plus
 * the notification of new ones. Print and save take the event id from the selected row and read
 * the event again from the server, since the row may be out of date. The viewing library does the
 * transfers and conversions; this code asks the user, shows the wait state or progress, and turns
 * failures into message boxes. Views share one association store and one viewer table, lent out
 * through viewContext().
 */
#include "received_fax_actions.h"

#include <QFileDialog>
#include <QPrinter>

#include "brivon/client/admin_windows.h"
#include "brivon/client/folders.h"
#include "brivon/client/texts.h"
#include "brivon/events/folders.h"
#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"
#include "brivon/records/link.h"
#include "fax_pages.h"
#include "main_window.h"

namespace brivon::client::ui {
namespace {

using link::Buttons;
using link::Icon;

constexpr int kStrSaveTitle = 549;
constexpr int kStrImageTypes = 550;
constexpr int kStrSaving = 552;
constexpr int kStrCoverTitle = 627;

QString text(int id) { return QString::fromStdString(std::string(client_strings().text(id))); }

// The answer is dropped because the box has a single button. Returning void lets callers write
// "return warn(...)" to show the message and leave in one step.
void warn(int id, int caption = link::kStrWarning, Icon icon = Icon::Warning) {
  (void)link::Message(id, caption, Buttons::Ok, icon);
}

void warnLiteral(const std::string& what, int caption = link::kStrError) {
  (void)link::MessageLiteral(what, client_strings().text(caption), Buttons::Ok, Icon::Error);
}

// The event is gone (another workstation deleted it) or the server could not be asked.
void eventUnreadable() { warnLiteral(events::kTextEventGone, link::kStrWarning); }

// The file dialog's filters from string 550: name, pattern, name, pattern, ...
QStringList imageFilters() {
  // The order of the filters matters: askSaveFile() turns the position of the chosen one into a
  // SaveFormat. The parts "A", "*.a", "B", "*.b" give "A (*.a)" and "B (*.b)"; a last name without
  // a pattern is left out.
  const std::vector<std::string> parts = client_strings().list(kStrImageTypes);
  QStringList filters;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    filters << QString::fromStdString(parts[i]) + QStringLiteral(" (") + QString::fromStdString(parts[i + 1]) +
                   QStringLiteral(")");
  return filters;
}

// The progress box of a save: page in the low 16 bits, page count in the high 16 bits.
MainWindow* g_saving = nullptr;
// The callback receives numbers and no object, so save() passes the window through g_saving. For
// example, 0x00050002 gives page 2 of 5.
int saveProgress(uint32_t a, uint32_t) {
  if (g_saving) g_saving->StepProgress(int(a & 0xFFFF), int(a >> 16));
  return 1;
}

// What a failed start of a viewer shows; false when nothing needs showing (the user declined).
void showViewFailure(const viewing::ViewError& e) {
  // There is no default case, so a compiler that checks enum switches can point out a new failure
  // kind that has no message yet.
  switch (e.kind) {
    case viewing::ViewFailure::NoViewer: break;
    case viewing::ViewFailure::Download: warn(viewing::kStrCannotRetrieve, link::kStrError, Icon::Error); break;
    case viewing::ViewFailure::LocalFile: warnLiteral("Can't create file: " + e.link.detail); break;
    case viewing::ViewFailure::Start:
    case viewing::ViewFailure::TableFull: warn(viewing::kStrCannotStartViewer, link::kStrWarning, Icon::Error); break;
    case viewing::ViewFailure::EventUnreadable: eventUnreadable(); break;
    case viewing::ViewFailure::ReceivedWithErrors: warn(viewing::kStrCannotViewErrors); break;
  }
}

}  // namespace

// Keeps a reference to the window, which must outlive this object. The desktop's folders are taken
// from the environment once, here.
ReceivedFaxActions::ReceivedFaxActions(MainWindow& window)
    : window_(window),
      store_(std::make_unique<viewing::DesktopAssociations>(viewing::XdgDirs::from_environment())),
      notifier_(std::make_unique<DesktopNotifier>()) {}

// The viewer table's destructor asks the viewers to close (CloseViewers) and removes their copies.
ReceivedFaxActions::~ReceivedFaxActions() = default;

// Returns the id and not the row, so callers hold nothing that a later change of the list could
// invalidate.
std::optional<u16> ReceivedFaxActions::selectedEvent() const {
  const FolderRow* row = window_.folders().receive().selected_row();
  return row ? std::optional<u16>(row->id) : std::nullopt;
}

void ReceivedFaxActions::view() {
  if (const auto id = selectedEvent()) viewEvent(*id);
}

void ReceivedFaxActions::announceNewFaxes() {
  const FolderRow* newest = nullptr;
  // Picks the highest id among the user's own rows that lack the viewed flag. With own rows 7, 9
  // and 12, of which 12 is viewed, it picks 9.
  for (const FolderRow& r : window_.folders().receive().rows())
    if (r.owner == window_.session().user_id() && !(r.event_flags() & viewing::kFlagViewed) && (!newest || r.id > newest->id))
      newest = &r;
  if (!newest || !notifier_) return;
  // The notification's action may run long after this method returns, when the row may be gone, so
  // it captures the id and not the row pointer.
  const u16 id = newest->id;
  const QString from = QString::fromStdString(newest->party);
  (void)notifier_->notify(text(kStrNewFaxes),
                          from.isEmpty() ? QStringLiteral("%1 pages").arg(newest->pages)
                                         : QStringLiteral("From %1, %2 pages").arg(from).arg(newest->pages),
                          [this, id] { viewEvent(id); });
}

// Built anew for each view, so a store replaced through setAssociations() is used from the next
// view on. The question defaults to No: pressing Enter declines the default viewer.
viewing::ViewContext ReceivedFaxActions::viewContext() {
  return {window_.serverLink(), *store_, viewers_,
          [] {
            return link::Message(viewing::kStrNoViewerAskDefault, link::kStrWarning, Buttons::YesNoDefaultNo,
                                 Icon::Question) == link::Answer::Yes;
          },
          [this](bool on) { on ? window_.beginWait() : window_.endWait(); }};
}

void ReceivedFaxActions::viewServerFile(const std::string& server_file, const std::string& extension_hint) {
  viewing::ViewContext c = viewContext();
  auto viewed = viewing::view_server_file(c, server_file, extension_hint, viewing::Verb::Open);
  if (!viewed) showViewFailure(viewed.error());
}

void ReceivedFaxActions::viewEvent(u16 event_id) {
  const std::optional<u16> id = event_id;
  viewing::ViewContext c = viewContext();
  // There are two results here, one inside the other. The outer one can fail as a whole; when it
  // succeeds, it carries the event and a separate result for the viewer. The list row takes over
  // the event's flags when both succeeded, without reading the folder again.
  auto viewed = viewing::view_received_fax(c, *id, viewing::Verb::Open);
  if (!viewed) return showViewFailure(viewed.error());
  if (!viewed->viewer) return showViewFailure(viewed->viewer.error());
  window_.folders().set_receive_flags(*id, viewed->event.flags);
}

void ReceivedFaxActions::print() {
  const auto id = selectedEvent();
  if (!id) return;
  link::Link& link = window_.serverLink();
  auto event = events::read_receive_event(link, *id);
  if (!event) return eventUnreadable();
  // Checked before the event is marked, so a fax that is not done is neither flagged as printed
  // nor downloaded.
  if (event->status != events::kStatusDone) return warn(viewing::kStrCannotPrintErrors);
  if (!events::mark_receive_event(link, *id, viewing::kFlagPrinted)) return eventUnreadable();
  window_.beginWait();
  auto copy = viewing::fetch_server_file(link, event->image_file, ".tif");
  QString error;
  // The printer is not touched when the download failed. printed is then false with an empty error
  // text, which is why copy is tested first below.
  const bool printed = copy && viewer::printFaxFile(window_.printer(), QString::fromStdString(copy->path), &error);
  // The wait state ends before any message box opens, on success and failure alike.
  window_.endWait();
  if (!copy) return warn(viewing::kStrCannotRetrieve, link::kStrError, Icon::Error);
  if (!printed) warnLiteral(error.toStdString());
}

std::optional<ReceivedFaxActions::SaveChoice> ReceivedFaxActions::askSaveFile() {
  // A dialog set through setDialogs() takes the place of the whole file dialog, its choice of
  // format included.
  if (dialogs_.saveFile) return dialogs_.saveFile(&window_);
  QFileDialog dialog(&window_, text(kStrSaveTitle));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(imageFilters());
  dialog.setDefaultSuffix(QStringLiteral("tif"));  // string 551 "*.tif"
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The filter's position is the format's number, so string 550 must list the types in the order
  // of SaveFormat. The second filter gives 1; a filter that is not found gives -1, which becomes
  // 0, the first format.
  const qsizetype type = imageFilters().indexOf(dialog.selectedNameFilter());
  return SaveChoice{dialog.selectedFiles().first(), viewing::SaveFormat(std::max<qsizetype>(0, type))};
}

void ReceivedFaxActions::save() {
  const auto id = selectedEvent();
  if (!id) return;
  link::Link& link = window_.serverLink();
  auto event = events::read_receive_event(link, *id);
  if (!event) return eventUnreadable();
  // Asked after the event was read, so the user does not choose a file for a fax that is already
  // gone.
  const auto choice = askSaveFile();
  if (!choice) return;
  window_.ShowProgress(kStrSaving);
  // Set for the length of the transfer only. No return may come between here and EndProgress(), or
  // the progress box would stay up and the pointer would stay set.
  g_saving = &window_;
  auto saved = viewing::save_server_image(link, event->image_file, choice->path.toStdString(), choice->format,
                                          saveProgress);
  g_saving = nullptr;
  window_.EndProgress();
  // A PCX file holds one page: the rest of a longer fax is not in it, and the user should know.
  if (saved && choice->format == viewing::SaveFormat::Pcx && event->pages > 1)
    (void)link::MessageLiteral("The PCX file holds only the first page of this " + std::to_string(event->pages) +
                                   "-page fax.",
                               client_strings().text(link::kStrWarning), Buttons::Ok, Icon::Warning);
  if (saved) return;
  if (saved.error().kind == viewing::SaveFailure::Download) return warn(viewing::kStrCannotRetrieve, link::kStrError);
  warn(viewing::kStrConversionFailed, link::kStrError);
}

// An empty path means that the user cancelled.
QString ReceivedFaxActions::askCoverImage() {
  if (dialogs_.openCoverImage) return dialogs_.openCoverImage(&window_);
  QFileDialog dialog(&window_, text(kStrCoverTitle));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(imageFilters());
  dialog.setDefaultSuffix(QStringLiteral("tif"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

std::optional<viewing::CoverAccount> ReceivedFaxActions::askCoverAccount() {
  if (dialogs_.chooseAccount) return dialogs_.chooseAccount(&window_);
  const auto chosen = admin::chooseAccount(&window_, window_.serverLink());
  if (!chosen) return std::nullopt;
  return viewing::CoverAccount{chosen->user_id, chosen->user_name};
}

void ReceivedFaxActions::setCoverPage() {
  const QString path = askCoverImage();
  if (path.isEmpty()) return;
  link::Session& s = window_.session();
  viewing::CoverAccount account{s.user_id(), s.user_name()};
  // Other users set the cover page of their own account and are not asked. Administrators choose
  // one, and cancelling that choice ends the command before anything is sent to the server.
  if (s.is_administrator()) {
    const auto chosen = askCoverAccount();
    if (!chosen) return;
    account = *chosen;
  }
  window_.beginWait();
  auto set = viewing::set_cover_page(window_.serverLink(), s.server_data_path(), account, path.toStdString());
  window_.endWait();
  if (set) return;
  // A picture that cannot be used and a missing system logo have their own messages; the two
  // storage failures share one.
  switch (set.error().kind) {
    case viewing::CoverFailure::NotAnImage: return warn(viewing::kStrNotSupported);
    case viewing::CoverFailure::NoSystemLogo: return warn(viewing::kStrNoSystemLogo);
    case viewing::CoverFailure::ConfigUnreadable:
    case viewing::CoverFailure::Upload:
      return warnLiteral("The cover page could not be stored on the fax server.");
  }
}

}  // namespace brivon::client::ui
