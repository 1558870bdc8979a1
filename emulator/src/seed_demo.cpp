/*
 * Fills a fresh data folder with demo accounts, settings, phone directories, send jobs and
 * received faxes. The tables and helpers come first and build fixed-offset records; seed_demo then
 * stores everything in stages while it holds the core's lock. The order matters: accounts come
 * first because jobs and faxes carry their ids, and documents are written before the jobs and
 * faxes that name them. An error ends the run at once and leaves the stages already stored in
 * place.
 */
#include "seed_demo.h"

#include <array>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/config.h"
#include "brivon/records/link.h"
#include "brivon/records/reports.h"
#include "state/documents.h"
#include "state/fax_image.h"
#include "state/passwords.h"

namespace brivon::emulator {
namespace {

using link::Right;

// rights is a set of link::kRight bits joined with |, and default_directory is the base name of a
// directory or empty.
struct SeedUser {
  const char* user;
  const char* full_name;
  u32 rights;
  const char* default_directory;
};
// seed_demo picks out the first two entries by position as the owners of the jobs and faxes, so
// new users belong at the end.
constexpr SeedUser kUsers[] = {
    {"jsmith", "John Smith",
     link::kRightSchedule | link::kRightCancel | link::kRightDelete | link::kRightForward | link::kRightChangePassword |
         link::kRightSchedulePriority | link::kRightSetCoverPage,
     ""},
    {"mbrown", "Mary Brown",
     link::kRightSchedule | link::kRightCancel | link::kRightRoute | link::kRightChangePassword | link::kRightMonitor |
         link::kRightReporting | link::kRightManageShared,
     "_000"},
    {"kdavis", "Kim Davis", link::kRightSchedule | link::kRightLogonDisabled, ""},
};

struct SeedPerson {
  const char* last;
  const char* first;
  const char* company;
  const char* fax;
  const char* voice;
  const char* notes;
};

// The offsets follow the record, not the order of SeedPerson: notes sit at 74, ahead of fax at
// 106. Bytes 138 to 169 stay zero here; destination() later writes its kind at 146, inside that
// gap.
std::array<u8, state::kPersonBytes> person_record(const SeedPerson& p, u16 id) {
  std::array<u8, state::kPersonBytes> r{};
  put_u16le(r, 0, id);
  put_text(r, 2, 20, p.last);
  put_text(r, 22, 20, p.first);
  put_text(r, 42, 32, p.company);
  put_text(r, 74, 32, p.notes);
  put_text(r, 106, 32, p.fax);
  put_text(r, 170, 32, p.voice);
  return r;
}

// Shared directory _000: the last three are the numbers that show the lines' outcomes.
constexpr SeedPerson kCompany[] = {
    {"Walker", "Alice", "Acme Corporation", "555-0142", "555-0140", "Purchasing"},
    {"Chen", "Bob", "Globex", "555-0173", "555-0170", ""},
    {"Diaz", "Carol", "Initech", "555-0188", "", "Prefers mornings"},
    {"", "", "Umbrella Supplies", "555-0000", "555-0001", "Always busy"},
    {"Evans", "Dan", "Hooli", "555-9999", "", "Never answers"},
    {"", "", "Brivon Emulator", "5550100", "", "Our own fax number"},
};
constexpr SeedPerson kSuppliers[] = {
    {"Novak", "Eva", "Paper & Toner Ltd", "555-0121", "555-0120", ""},
    {"Okafor", "Femi", "Line Services", "555-1111", "", "Noisy line"},
};
constexpr SeedPerson kPrivate[] = {
    {"Smith", "Jane", "", "555-0111", "555-0110", "Home"},
    {"Smith", "Peter", "", "555-0112", "", ""},
    {"Kowalski", "Anna", "Architects Bureau", "555-0163", "", ""},
};

// Persons get their ids in table order, and groups name their members by those ids. The callers
// count from 1, so {4, 5, 6} means the fourth to sixth entries; inserting a person in the middle
// of a table shifts the members of its groups.
Status store_directory(Core& core, const char* base, const char* description, std::span<const SeedPerson> persons,
                       std::initializer_list<std::pair<const char*, std::vector<u16>>> groups) {
  state::Directory d;
  d.base = base;
  d.description = utf8_to_cp1252(description);
  for (const auto& p : persons) {
    const u16 id = d.take_person_id();
    // The id is kept twice, beside the record and in its first two bytes, and both must agree.
    d.persons.push_back({id, person_record(p, id)});
  }
  for (const auto& [name, members] : groups) d.groups.push_back({d.take_group_id(), utf8_to_cp1252(name), members});
  return core.directories().files().create(d);
}

std::vector<u8> as_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Writes a file into the server's queue folder under the next name the server would choose.
Result<std::string> store_queue_file(Core& core, std::span<const u8> bytes, const state::ServerPath& name) {
  auto host = core.files().place_file(name);
  if (!host) return host.error();
  if (auto ok = state::write_file_atomically(*host, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      !ok)
    return ok.error();
  return state::client_name(name);
}

Result<state::ServerPath> next_upload_name(Core& core) {
  // The counter moves on a copy of the model, past each name already taken. With the counter at 12
  // and the names for 12 and 13 taken, the loop settles on 14 and leaves the counter at 15. The
  // commit then saves it before the file exists, so a failed write costs a number but does not
  // hand one out twice.
  state::Model next = core.store().model();
  state::ServerPath name;
  do {
    name = state::chosen_name(next.counters.next_file_number++);
  } while (core.files().file_exists(name));
  if (auto ok = core.store().commit(std::move(next)); !ok) return ok.error();
  return name;
}

state::JobFile job_file(const std::string& server_name, const char* title, u16 type, i32 pages) {
  state::JobFile f;
  put_u16le(f.fields, 0, type);
  // The field holds the server name, a zero byte and then ~title, so a reader that stops at the
  // zero sees just the name. It has 80 bytes, 2 to 81, of which at most 79 are filled; a long
  // title is cut.
  const std::string name = server_name + std::string(1, '\0') + "~" + title;
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 79), f.fields.begin() + 2);
  if (type == state::kTypeText) put_raw_text(f.fields, 82, 80, "cour12.fnt");
  f.pages = pages;
  return f;
}

struct SeedJobParams {
  const char* priority;
  const char* cover;
  const char* subject;
  const char* sender;
};

// The fields touch: priority is 0 to 9, cover 10 to 89, machine 90 to 249, subject 250 to 289 and
// sender 290 to 329. Widening one would move all those after it.
void set_params(state::Job& j, const SeedJobParams& p) {
  put_raw_text(j.params, 0, 10, p.priority);
  put_raw_text(j.params, 10, 80, p.cover);
  put_raw_text(j.params, 90, 160, "\\\\DEMO-PC");
  put_text(j.params, 250, 40, p.subject);
  put_text(j.params, 290, 40, p.sender);
}

state::Destination destination(const SeedPerson& p, u16 id, u32 scheduled, u32 finished, u16 status, u16 pages,
                               u32 connect) {
  state::Destination d;
  d.person = person_record(p, id);
  put_u16le(d.person, 146, 4);  // destination kind, as the client's scheduling library sends it
  d.scheduled = scheduled;
  d.finished = finished;
  d.status = status;
  d.pages = pages;
  d.connect_seconds = connect;
  // A destination that is still waiting (0) or was cancelled (2) was not dialled, so dialled stays
  // unset.
  if (status != 0 && status != 2) d.dialled = p.fax;
  return d;
}

std::vector<u8> letter_image(std::initializer_list<std::vector<std::string>> pages) {
  state::FaxTiffBuilder image;
  for (const auto& lines : pages) image.add_page(state::text_page(lines));
  return image.finish();
}

// Four heading lines, four for each paragraph and one to close: 5 paragraphs give 25 lines.
std::vector<std::string> letter(const char* from, const char* subject, int paragraphs) {
  std::vector<std::string> lines = {from, "", std::string("Re: ") + subject, ""};
  for (int p = 0; p < paragraphs; ++p) {
    lines.push_back("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor");
    lines.push_back("incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis");
    lines.push_back("nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.");
    lines.push_back("");
  }
  lines.push_back("Kind regards");
  return lines;
}

// Fonts, cover pages and the configuration the schedule dialogs read.
void seed_settings(state::Settings& s, u32 jsmith, u32 mbrown) {
  s.fonts = {{"cour12.fnt", "Courier 12"}, {"cour10.fnt", "Courier 10"}, {"helv12.fnt", "Helvetica 12"},
             {"tms12.fnt", "Times Roman 12"}, {"lineprn.fnt", "Line Printer"}};
  for (const state::CoverPage& page : {
           state::CoverPage{"STANDARD", {"BRIVON DEMO COMPANY", "FAX TRANSMISSION", "12 Harbour Road, Springfield"}},
           state::CoverPage{"CONFIDENTIAL", {"CONFIDENTIAL FAX", "For the named recipient only"}},
           state::CoverPage{"JOHN", {"From the desk of John Smith", "Purchasing"}},
           state::CoverPage{"SALES", {"BRIVON DEMO COMPANY - SALES", "Quotes and orders"}},
       })
    s.cover_pages[page.name] = page;
  // These names are keys into cover_pages above and must match an entry there.
  s.default_cover = "STANDARD";
  s.personal_covers[jsmith] = "JOHN";
  s.personal_covers[mbrown] = "SALES";
  // s.config holds only the part of the record from kConfigAt on, while the ConfigRec offsets
  // count from the start of the record. The part is laid into a full record, changed there and
  // copied back.
  std::array<u8, link::sys_size(link::SYS_GET_CONFIG)> config{};
  std::copy(s.config.begin(), s.config.end(), config.begin() + state::kConfigAt);
  put_text(config, link::ConfigRec::area_code.at, link::ConfigRec::area_code.width, "555");
  put_text(config, link::ConfigRec::country_code.at, link::ConfigRec::country_code.width, "1");
  put_text(config, link::ConfigRec::header_message.at, link::ConfigRec::header_message.width, "Brivon Demo Company");
  std::copy(config.begin() + state::kConfigAt, config.end(), s.config.begin());
}

// One activity report: finished sends by day, with subtotals.
void seed_reports(state::Admin& a) {
  std::array<u8, link::sys_size(link::SYS_GET_REPORT)> r{};
  const u32 id = a.next_report_id++;
  put(r, link::ReportRec::id, id);
  put(r, link::ReportRec::flags, link::kReportShowCaptions | link::kReportShowErrors | link::kReportSubtotal);
  put(r, link::ReportRec::point_size, 10);
  put(r, link::ReportRec::sort, 2);  // Actual Date and Time
  const u32 fields[] = {2, 3, 12, 4, 7, 5};
  // Consecutive u32 values in the order listed, so the sixth lies at fields_at + 20.
  for (size_t i = 0; i < std::size(fields); ++i) put_u32le(r, link::ReportRec::fields_at + 4 * i, fields[i]);
  put_text(r, link::ReportRec::title.at, link::ReportRec::title.width, "Daily Activity");
  a.reports[id] = state::Bytes(r.begin(), r.end());
}

}  // namespace

Status seed_demo(Core& core, const std::string& password) {
  std::lock_guard lock(core.mu);
  const state::Model& model = core.store().model();
  // A fresh folder already has one account, the administrator's, so one is the expected count and
  // not zero.
  if (model.accounts.by_id.size() != 1 || !core.jobs().jobs().empty() || !core.received().faxes().empty() ||
      !core.directories().files().list().empty())
    return make_error(kErrBadOption, "emulator: demo content goes only into a fresh data folder");
  if (password.empty()) return make_error(kErrNoAdminPassword, "emulator: demo accounts need the administrator password");

  // Accounts.
  state::Model next = model;
  std::vector<u32> ids;
  for (const auto& u : kUsers) {
    auto hash = core.passwords().hash(utf8_to_cp1252(password));
    if (!hash) return hash.error();
    // The id and the raised counter sit in the same copy, so one commit saves both.
    const u32 id = next.counters.next_user_id++;
    next.accounts.by_id[id] = state::Account{id, u.rights, u.user, u.full_name, *hash, "", u.default_directory};
    ids.push_back(id);
  }
  const u32 jsmith = ids[0], mbrown = ids[1];
  seed_settings(next.settings, jsmith, mbrown);
  seed_reports(next.admin);
  // Committed before next_upload_name is called, which commits a copy of its own; committing next
  // after that would put the file counter back.
  if (auto ok = core.store().commit(std::move(next)); !ok) return ok;

  // Phone directories.
  if (auto ok = store_directory(core, "_000", "Company Directory", kCompany,
                                {{"Sales partners", {1, 2, 3}}, {"Test numbers", {4, 5, 6}}});
      !ok)
    return ok;
  if (auto ok = store_directory(core, "_001", "Suppliers", kSuppliers, {}); !ok) return ok;
  if (auto ok = store_directory(core, "jsmith000", "John's contacts", kPrivate, {{"Family", {1, 2}}}); !ok) return ok;

  // Documents in the queue folder.
  const u32 now = core.clock().now_seconds();
  const std::string report =
      "Quarterly figures\r\n\r\nRegion      Q1     Q2     Q3\r\nNorth      120    135    150\r\n"
      "South       98    101    117\r\n\fNotes\r\n\r\nFigures are provisional.\r\n";
  const std::vector<u8> report_bytes = as_bytes(report);
  const std::vector<u8> price_list = letter_image({letter("Acme Corporation", "Price list", 5)});
  auto report_name = next_upload_name(core);
  if (!report_name) return report_name.error();
  auto report_file = store_queue_file(core, report_bytes, *report_name);
  if (!report_file) return report_file.error();
  auto price_name = next_upload_name(core);
  if (!price_name) return price_name.error();
  auto price_file = store_queue_file(core, price_list, *price_name);
  if (!price_file) return price_file.error();
  // Counted from the text itself, so the job and its finished destination stay in step if the
  // report is edited.
  const i32 report_pages = i32(*state::count_pages(state::kTypeText, report_bytes));

  // Send jobs: done, failed busy, waiting until tomorrow, cancelled, and an envelope of three.
  struct SeedJob {
    u32 owner;
    SeedJobParams params;
    u32 scheduled;
    bool price_list;
    std::vector<state::Destination> destinations;
  };
  const u32 hour = 3600;
  std::vector<SeedJob> jobs;
  // The second argument of destination() is the person's id in directory _000, one more than the
  // index into kCompany: kCompany[3] is person 4.
  jobs.push_back({jsmith, {"1", "", "Quarterly figures", "jsmith"}, 0, false,
                  {destination(kCompany[0], 1, now - 3 * hour, now - 3 * hour + 40, 1, u16(report_pages), 19)}});
  jobs.push_back({jsmith, {"1", "", "Order confirmation", "jsmith"}, 0, false,
                  {destination(kCompany[3], 4, now - 2 * hour, now - 2 * hour + 5, 9, 0, 0)}});
  jobs.push_back({jsmith, {"2", "STANDARD", "Meeting agenda", "jsmith"}, now + 24 * hour, false,
                  {destination(kCompany[1], 2, now + 24 * hour, 0, 0, 0, 0)}});
  // Cancelled before its time came: due an hour from now, but finished an hour ago.
  jobs.push_back({mbrown, {"1", "", "Invoice 4711", "mbrown"}, now + hour, false,
                  {destination(kCompany[2], 3, now + hour, now - hour, 2, 0, 0)}});
  // Two pages sent are the STANDARD cover and the single page of the price list.
  jobs.push_back({mbrown, {"1", "STANDARD", "Price list", "mbrown"}, 0, true,
                  {destination(kCompany[0], 1, now - hour, now - hour + 30, 1, 2, 19),
                   destination(kCompany[1], 2, now - hour, now - hour + 60, 1, 2, 19),
                   destination(kCompany[4], 5, now - hour, now - hour + 75, 34, 0, 0)}});
  for (auto& s : jobs) {
    state::Job j;
    j.id = core.jobs().reserve_id();
    j.owner = s.owner;
    j.scheduled = s.scheduled;
    set_params(j, s.params);
    // Four hours back lies before the earliest destination time used above, which is three hours
    // back.
    j.submitted = now - 4 * hour;
    j.files.push_back(s.price_list ? job_file(*price_file, "Price list", state::kTypeTiff, 1)
                                   : job_file(*report_file, "Quarterly figures", state::kTypeText, report_pages));
    j.destinations = std::move(s.destinations);
    if (auto ok = core.jobs().submit(j); !ok) return ok;
    // Looked up again so that the index and the lines work from the job the store holds, not from
    // the local j.
    const state::Job& stored = *core.jobs().find(j.id);
    core.file_index().add_job(stored);
    core.lines().enqueue(stored);
  }

  // Received faxes: unrouted, routed to each user, and one that broke off.
  struct SeedFax {
    // 0 leaves the fax unrouted; otherwise the id of the user it was routed to.
    u32 owner;
    const char* sender;
    const char* routing;
    u16 flags;
    u16 status;
    u32 age;
    int pages;
  };
  const SeedFax faxes[] = {
      {0, "+1 555 0123 ACME", "", 0, 1, 5 * hour, 1},
      {jsmith, "GLOBEX FAX", "Routed to jsmith", 0x0008 | 0x0002, 1, 4 * hour, 2},
      {mbrown, "INITECH", "Routed to mbrown", 0x0008, 1, 2 * hour, 1},
      {0, "555 0199", "", 0, 14, hour, 1},
  };
  for (const auto& s : faxes) {
    std::vector<std::vector<std::string>> pages;
    for (int p = 0; p < s.pages; ++p) pages.push_back(letter(s.sender, "Your enquiry", p == 0 ? 3 : 6));
    state::FaxTiffBuilder image;
    for (const auto& lines : pages) image.add_page(state::text_page(lines));
    const std::vector<u8> tiff = image.finish();
    auto file = store_queue_file(core, tiff, core.next_image_name());
    if (!file) return file.error();
    state::ReceivedFax f;
    f.owner = s.owner;
    f.device = 1;
    f.received = now - s.age;
    // Three seconds plus eight per page: 11 for one page, 19 for two.
    f.connect_seconds = u32(3 + 8 * s.pages);
    f.pages = u16(s.pages);
    f.status = s.status;
    f.flags = s.flags;
    f.sender = s.sender;
    f.image_file = *file;
    f.routing = s.routing;
    auto id = core.received().add(f);
    if (!id) return id.error();
    core.file_index().add_fax(*core.received().find(*id));
  }
  // One kick after everything is queued, still under the lock.
  core.kick_lines();
  return {};
}

}  // namespace brivon::emulator
