/*
 * Carries out the folder commands. Except for the sweep over whole folders, a command starts from
 * the selected row, calls an operation with the server link, reports a failure through
 * showFault(), and asks the window to refresh the folder it changed. Resend and forward both end
 * in schedule(), which turns their entries into the plain structures of ScheduleFax. Questions to
 * the person are handed to the operations as callbacks, so the operation decides when to ask.
 */
#include "event_actions.h"

#include <cstdio>
#include <string>
#include <vector>

#include "brivon/client/event_texts.h"
#include "brivon/client/folders.h"
#include "brivon/client/texts.h"
#include "brivon/link/local_time.h"
#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"
#include "brivon/scheduling/qplan.h"
#include "brivon/scheduling/schedule_dialogs.h"
#include "event_dialogs.h"
#include "event_info_dialog.h"
#include "main_window.h"
#include "received_fax_actions.h"

namespace brivon::client::ui {

namespace {

using link::Answer;
using link::Buttons;
using link::Icon;

// No is the preset answer, so a stray Enter changes nothing.
bool ask(int text, int caption) {
  return link::Message(text, caption, Buttons::YesNoDefaultNo, Icon::Question) == Answer::Yes;
}

template <size_t N>
void copy_text(char (&field)[N], const std::string& text) {
  // Cuts text longer than the field to N - 1 bytes and ends it with a null. The text goes through
  // "%s", so a percent sign in a name is not read as a format.
  std::snprintf(field, N, "%s", text.c_str());
}

// The progress of a Delete Folders sweep in the status bar.
class SweepProgress final : public events::ListProgress {
 public:
  SweepProgress(MainWindow& w, int text) : w_(w), text_(text) {}
  ~SweepProgress() override {
    // A sweep that did not open its folder showed no progress, so there is none to end.
    if (shown_) w_.EndProgress();
  }
  void opened(u16) override {
    w_.ShowProgress(text_);
    shown_ = true;
  }
  void step(u16 index, u16 count) override { w_.StepProgress(index, count); }

 private:
  MainWindow& w_;
  int text_;
  bool shown_ = false;
};

}  // namespace

const FolderRow* EventActions::selected(Folder folder) const {
  // Folder::None has no list to ask for rows. The result is also null when no row is selected, so
  // callers test it before use.
  if (folder == Folder::None) return nullptr;
  return window_.folders().rows(folder).selected_row();
}

void EventActions::showFault(const events::EventError& e) const {
  using events::EventFault;
  switch (e.fault) {
    case EventFault::NotOpened: break;
    case EventFault::Gone: link::Message(kStrEventGone, link::kStrWarning, Buttons::Ok, Icon::Warning); break;
    case EventFault::Broken: link::Message(kStrEventBroken, link::kStrError, Buttons::Ok, Icon::Warning); break;
    case EventFault::Refused:
      link::MessageWithText(kStrEventRefused, link::kStrError, Buttons::Ok, Icon::Warning, std::to_string(e.status));
      break;
    case EventFault::NotReceived: break;  // the operation's own message
    case EventFault::NoSuchUser: link::Message(kStrNoSuchAccount, link::kStrWarning, Buttons::Ok, Icon::Warning); break;
  }
}

bool EventActions::schedule(const std::vector<scheduling::FileEntry>& files,
                            const std::vector<scheduling::Recipient>& recipients, u32 mode) {
  std::vector<SchedFileEntry> entries;
  // The entries hold pointers into the strings of files, so files must outlive the ScheduleFax
  // call. A file without a title passes a null title.
  for (const scheduling::FileEntry& f : files)
    entries.push_back(SchedFileEntry{f.path.c_str(), f.title ? f.title->c_str() : nullptr, f.flags, f.type});
  // Value-initialized, so fields not copied below start out as zero.
  std::vector<SchedRecipient> to(recipients.size());
  for (size_t i = 0; i < recipients.size(); ++i) {
    const scheduling::Recipient& r = recipients[i];
    copy_text(to[i].fax_number, r.fax_number);
    copy_text(to[i].time, r.time);
    copy_text(to[i].date, r.date);
    copy_text(to[i].name, r.name);
    copy_text(to[i].company, r.company);
    copy_text(to[i].subject, r.subject);
    copy_text(to[i].billing, r.billing);
  }
  link::Link& link = window_.serverLink();
  // qplan32 keeps its own copy of the link, so it gets this program's message boxes and dialog.
  QplanSetMessageService(link::message_service());
  QplanSetScheduleDialog(&scheduling::qt_schedule_dialog());
  // Empty lists go in as a null pointer with count 0: a forward passes no recipients, for example.
  const uint32_t submitted = ScheduleFax(
      &window_, window_.messageField(), qplan_channel(link.faxbios_channel()), qplan_channel(link.system_channel()),
      window_.session().user_id(), entries.empty() ? nullptr : entries.data(), int32_t(entries.size()),
      to.empty() ? nullptr : to.data(), int32_t(to.size()), nullptr, link.server_name().c_str(), mode);
  // Any other result counts as nothing submitted, and the callers then leave the folder list as it
  // is.
  return submitted == 1;
}

void EventActions::details() {
  const Folder folder = window_.activeFolder();
  const FolderRow* row = selected(folder);
  if (row == nullptr) return;
  link::Link& link = window_.serverLink();
  if (folder == Folder::Send) {
    auto d = events::read_send_event_details(link, row->id, row->destination);
    if (!d) return showFault(d.error());
    SendEventInfoDialog dialog(*d, &window_);
    // Runs while the dialog is open. The file is read from the server again by the job and file
    // numbers of the chosen entry; a fault or a file without a view extension ends in a message,
    // and the dialog stays.
    dialog.onView = [this](const events::SendFile& shown) {
      auto file = events::read_send_job_file(window_.serverLink(), shown.job_id, shown.file);
      if (!file) return showFault(file.error());
      const std::optional<std::string> extension = events::view_extension(*file);
      if (!extension) {
        link::Message(kStrUnconvertedPrint, link::kStrWarning, Buttons::Ok, Icon::Warning);
        return;
      }
      window_.faxActions().viewServerFile(file->server_name, *extension);
    };
    dialog.exec();
    // Done after the dialog has closed. reschedule() takes the row selected in the send folder,
    // not the details read above.
    if (dialog.choice() == SendEventInfoDialog::Resend) reschedule();
    return;
  }
  auto d = events::read_receive_event_details(link, row->id);
  if (!d) return showFault(d.error());
  ReceiveEventInfoDialog dialog(*d, &window_);
  dialog.onView = [this] { window_.runCommand(kCmdView); };
  dialog.onPrint = [this] { window_.runCommand(kCmdPrint); };
  dialog.exec();
}

void EventActions::cancel() {
  const FolderRow* row = selected(Folder::Send);
  if (row == nullptr) return;
  events::Confirm confirm;
  // confirm stays empty when the settings ask for no question.
  if (events::asks_before_cancel(window_.settings().confirmation))
    confirm = [] { return ask(kStrAskCancel, kStrCancelEventCaption); };
  auto done = events::cancel_event(window_.serverLink(), row->id, row->destination, confirm);
  if (!done) return showFault(done.error());
  // An event that finished meanwhile is left alone, without a word.
  if (*done == events::ActOutcome::Done) window_.refreshFolder(Folder::Send);
}

void EventActions::deleteEvent() {
  const Folder folder = window_.activeFolder() == Folder::Receive ? Folder::Receive : Folder::Send;
  const FolderRow* row = selected(folder);
  if (row == nullptr) return;
  // Refused before any question or server call: a destination row cannot be deleted by itself.
  if (folder == Folder::Send && row->destination_row()) {
    link::Message(kStrDestinationNotDeleted, link::kStrWarning, Buttons::Ok, Icon::Warning);
    return;
  }
  events::Confirm confirm;
  if (events::asks_before_delete(window_.settings().confirmation))
    confirm = [] { return ask(kStrAskDelete, kStrDeleteCaption); };
  const u16 id = row->id;
  auto done = folder == Folder::Send ? events::delete_job(window_.serverLink(), id, confirm)
                                     : events::delete_receive_event(window_.serverLink(), id, confirm);
  if (!done) return showFault(done.error());
  // The list loses the row (with an envelope's destination rows); the selection stays at its place.
  if (*done == events::ActOutcome::Done) window_.refreshFolder(folder);
}

void EventActions::deleteFolders() {
  DeleteFoldersDialog dialog(&window_);
  if (dialog.exec() != QDialog::Accepted) return;
  const events::DeleteRules rules = dialog.value();
  // Starts as an error only so that it can be declared outside the block; delete_folders()
  // replaces it.
  events::EventResult<events::DeleteFoldersReport> report = events::EventError{};
  {
    // The block ends both progress displays, through their destructors, before a fault message or
    // a refresh can appear.
    SweepProgress send(window_, kStrSearchingSend), receive(window_, kStrSearchingReceive);
    report = events::delete_folders(window_.serverLink(), rules, link::local_epoch_now(), &send, &receive);
  }
  if (!report) showFault(report.error());
  // What was deleted before a failure stays deleted: both lists are read again.
  if (rules.send_folder) window_.refreshFolder(Folder::Send);
  if (rules.receive_folder) window_.refreshFolder(Folder::Receive);
}

void EventActions::reschedule() {
  const FolderRow* row = selected(Folder::Send);
  if (row == nullptr) return;
  auto entries = scheduling::read_resend_entries(window_.serverLink(), row->id);
  if (!entries) return showFault(entries.error());
  if (schedule(entries->files, entries->recipients, SCHED_MODE_RESEND)) window_.refreshFolder(Folder::Send);
}

void EventActions::forward() {
  const FolderRow* row = selected(Folder::Receive);
  if (row == nullptr) return;
  auto file = scheduling::read_forward_entry(window_.serverLink(), row->id);
  if (!file) {
    // showFault() is silent for NotReceived, so the person sees one message, not two.
    if (file.error().fault == events::EventFault::NotReceived)
      link::Message(kStrForwardFailed, link::kStrWarning, Buttons::Ok, Icon::Warning);
    return showFault(file.error());
  }
  // The row came from the receive folder, but the new job belongs to the send folder, so that is
  // the one to refresh.
  if (schedule({*file}, {}, SCHED_MODE_FORWARD)) window_.refreshFolder(Folder::Send);
}

void EventActions::route() {
  const FolderRow* row = selected(Folder::Receive);
  if (row == nullptr) return;
  // Copied before the dialog runs, so the routing afterwards does not depend on the row pointer
  // still being valid.
  const u16 id = row->id;
  link::Link& link = window_.serverLink();
  auto fax = events::read_received_fax(link, id);
  if (!fax) {
    if (fax.error().fault == events::EventFault::NotReceived)
      link::Message(kStrRouteFailed, link::kStrWarning, Buttons::Ok, Icon::Warning);
    return showFault(fax.error());
  }
  auto accounts = events::list_accounts(link);
  // list_accounts() reports its own kind of error; read_fault() turns it into one that showFault()
  // takes.
  if (!accounts) return showFault(events::read_fault(accounts.error()));
  RouteDialog dialog(std::move(*accounts), user_bitmaps(window_.settings().blood).account, &window_);
  if (dialog.exec() != QDialog::Accepted) return;
  const auto target = dialog.chosen();
  if (!target) return;
  // The question names the account as route_fax() hands it over, not the dialog's copy.
  auto routed = events::route_fax(link, id, target->user_id, [](const events::Account& a) {
    return link::MessageWithText(kStrAskRoute, kStrRouteCaption, Buttons::YesNoDefaultNo, Icon::Question, a.user) ==
           Answer::Yes;
  });
  if (!routed) return showFault(routed.error());
  // The row shows the new owner only as the server now holds it.
  if (!routed->declined) window_.refreshFolder(Folder::Receive);
}

}  // namespace brivon::client::ui
