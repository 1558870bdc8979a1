/*
 * Builds the fixed-size request records with which a job is created, filled, submitted or
 * discarded. Every record starts zeroed, so a field that is not written goes out as zeros. Names
 * that must arrive whole are measured in code page 1252 first and refused if they do not fit.
 * Nothing is sent here: the caller passes the record to the link, and the job id in the later
 * records is the one that the server's reply to the create request gave.
 */
#include "brivon/scheduling/records.h"

#include <string>

#include "brivon/base/text.h"

namespace brivon::scheduling {
namespace {

using link::put;

// A server file name fits its field whole or not at all: a cut name names another file.
bool fits(std::string_view utf8, const Text& field) { return utf8_to_cp1252(utf8).size() < field.width; }

}  // namespace

// The server writes its reply into this same record; JobRun::run() takes the new job id from
// there.
CreateJobRecord encode_create_job(u32 user_id, u16 origin) {
  CreateJobRecord r{};
  put(r, CreateJobRec::user_id, user_id);
  put(r, CreateJobRec::origin, origin);
  return r;
}

// A fax number that fills the person field exactly already counts as too long, since the field
// needs one byte for its NUL.
AddDestinationRecord encode_add_destination(u16 job_id, const directory::Person& person) {
  AddDestinationRecord r{};
  put(r, AddDestinationRec::job_id, job_id);
  directory::encode_person(person, std::span<u8>(r).subspan(AddDestinationRec::kPerson, directory::kPersonSize));
  // A number longer than the person field goes on into the unused bytes behind it.
  if (utf8_to_cp1252(person.fax_number).size() >= directory::PersonRec::fax_number.width)
    put_text(r, AddDestinationRec::fax_number.at, AddDestinationRec::fax_number.width,
             utf8_prefix(person.fax_number, kMaxDestinationFaxNumber));
  put(r, AddDestinationRec::kind, kDestinationKind);
  return r;
}

// Both names are checked before anything is written. The title, in contrast, may be cut or left
// out without an error.
Result<AddFileRecord> encode_add_file(u16 job_id, const JobFile& file, std::string_view server_name) {
  if (!fits(server_name, AddFileRec::name))
    return make_error(kErrNameTooLong, "scheduling: server file name does not fit its field", std::string(server_name));
  if (!fits(file.font, AddFileRec::font))
    return make_error(kErrNameTooLong, "scheduling: font file name does not fit its field", file.font);
  AddFileRecord r{};
  put(r, AddFileRec::job_id, job_id);
  put(r, AddFileRec::type, file.type);
  // The converted name is kept because its length places the title: a letter of two UTF-8 bytes
  // takes one byte here.
  const std::string name = utf8_to_cp1252(server_name);
  put_raw_text(r, AddFileRec::name.at, AddFileRec::name.width, name);
  // Behind the name's NUL: "~" and the title, cut so that the whole field keeps its terminator.
  const size_t title_at = AddFileRec::name.at + name.size() + 1;
  // This is the field's width less the name and its NUL. fits() keeps the name below the width, so
  // the result cannot wrap below 0. A name two bytes shorter than the field leaves 1, too little
  // for "~" and a NUL, and the title is left out.
  const size_t title_room = AddFileRec::name.end() - title_at;
  if (!file.title.empty() && title_room >= 2)
    put_raw_text(r, title_at, title_room, "~" + utf8_to_cp1252(file.title));
  put_text(r, AddFileRec::font.at, AddFileRec::font.width, file.font);
  put(r, AddFileRec::scale, file.scale ? kScaleToPageWidth : u16(0));
  put(r, AddFileRec::resolution, file.high_resolution ? u16(1) : u16(0));
  put(r, AddFileRec::no_page_break, file.no_page_break ? u16(1) : u16(0));
  put(r, AddFileRec::disposition, file.disposition);
  return r;
}

Result<SetJobRecord> encode_set_job(u16 job_id, const JobParameters& parameters, std::string_view computer_name) {
  if (!fits(parameters.cover_page, SetJobRec::cover_page))
    return make_error(kErrNameTooLong, "scheduling: cover page name does not fit its field", parameters.cover_page);
  SetJobRecord r{};
  put(r, SetJobRec::job_id, job_id);
  put(r, SetJobRec::scheduled_time, parameters.scheduled_time);
  // The priority travels as decimal digits in a text field; without one the field stays zeroed.
  if (parameters.priority)
    put_text(r, SetJobRec::priority.at, SetJobRec::priority.width, std::to_string(int(*parameters.priority)));
  put_text(r, SetJobRec::cover_page.at, SetJobRec::cover_page.width, parameters.cover_page);
  // The literal is two backslashes, so the name PC1 is sent as \\PC1.
  put_text(r, SetJobRec::computer.at, SetJobRec::computer.width, "\\\\" + std::string(computer_name));
  put_text(r, SetJobRec::subject.at, SetJobRec::subject.width, parameters.subject);
  put_text(r, SetJobRec::sender.at, SetJobRec::sender.width, parameters.sender);
  return r;
}

DiscardJobRecord encode_discard_job(u16 job_id) {
  DiscardJobRecord r{};
  put(r, DiscardJobRec::job_id, job_id);
  return r;
}

SubmitJobRecord encode_submit_job(u32 user_id, u16 job_id) {
  SubmitJobRecord r{};
  put(r, SubmitJobRec::user_id, user_id);
  put(r, SubmitJobRec::job_id, job_id);
  return r;
}

}  // namespace brivon::scheduling
