/*
 * Builds each request in a zeroed byte array and sends it over the link as a fax request. The id
 * that comes back from the create request ties the later ones together, so creation has to come
 * first and submission last. The first nonzero status ends the sequence and is returned as the
 * error; requests already accepted are not taken back.
 */
#include "raw_jobs.h"

#include <array>

#include "brivon/base/text.h"
#include "brivon/directory/person.h"
#include "brivon/records/catalogue.h"

namespace brivon::client::testing {

namespace {

// Field offsets of the job records, as the server takes them.
constexpr link::Field<u32> kCreateUser{8};
constexpr link::Field<u16> kCreateJobId{12};
constexpr link::Field<u16> kAddJobId{12};
// The person record starts here and has 146 bytes before the kind field at 164.
constexpr size_t kAddPerson = 18;
constexpr link::Field<u16> kAddKind{164};
constexpr u16 kDestinationKind = 4;
constexpr link::Field<u16> kSetJobId{12};
constexpr link::Field<u32> kSetScheduled{14};
// Offset and width of each text; the fields adjoin, so 18 + 10 = 28 is where the next one starts,
// and so on up to 268 + 40 = 308.
constexpr link::Text kSetPriority{18, 10};
constexpr link::Text kSetCoverPage{28, 80};
constexpr link::Text kSetOrigin{108, 160};
constexpr link::Text kSetSubject{268, 40};
constexpr link::Text kSetSender{308, 40};
constexpr link::Field<u32> kSubmitUser{8};
constexpr link::Field<u16> kSubmitJobId{12};

Error refused(u16 status, const char* what) { return make_error(int(status), what); }

}  // namespace

Result<u16> schedule_raw_job(link::Link& link, u32 user_id, const std::vector<RawRecipient>& recipients,
                             std::string_view subject, u32 scheduled) {
  std::array<u8, link::fb_size(link::FB_CREATE_JOB)> create{};
  link::put(create, kCreateUser, user_id);
  if (const u16 st = link.fax_request(create, link::FB_CREATE_JOB); st != 0) return refused(st, "FB_CREATE_JOB refused");
  // The reply arrives in the request's own buffer, so the id can be read only after the call has
  // succeeded.
  const u16 id = link::get(create, kCreateJobId);
  for (const RawRecipient& r : recipients) {
    // A new zeroed record each time keeps bytes of the previous recipient out of this one. With no
    // recipients the loop sends nothing, and the job is still set and submitted.
    std::array<u8, link::fb_size(link::FB_ADD_DESTINATION)> add{};
    link::put(add, kAddJobId, id);
    directory::Person p;
    p.first_name = r.first_name;
    p.last_name = r.last_name;
    p.fax_number = r.fax_number;
    directory::encode_person(p, std::span(add).subspan(kAddPerson, directory::kPersonSize));
    link::put(add, kAddKind, kDestinationKind);
    if (const u16 st = link.fax_request(add, link::FB_ADD_DESTINATION); st != 0)
      return refused(st, "FB_ADD_DESTINATION refused");
  }
  std::array<u8, link::fb_size(link::FB_SET_JOB)> set{};
  link::put(set, kSetJobId, id);
  link::put(set, kSetScheduled, scheduled);
  put_text(set, kSetPriority.at, kSetPriority.width, "1");
  put_text(set, kSetCoverPage.at, kSetCoverPage.width, "GENERIC");
  put_text(set, kSetOrigin.at, kSetOrigin.width, "\\\\TESTS");
  put_text(set, kSetSubject.at, kSetSubject.width, subject);
  put_text(set, kSetSender.at, kSetSender.width, "tests");
  if (const u16 st = link.fax_request(set, link::FB_SET_JOB); st != 0) return refused(st, "FB_SET_JOB refused");
  std::array<u8, link::fb_size(link::FB_SUBMIT_JOB)> submit{};
  link::put(submit, kSubmitUser, user_id);
  link::put(submit, kSubmitJobId, id);
  if (const u16 st = link.fax_request(submit, link::FB_SUBMIT_JOB); st != 0) return refused(st, "FB_SUBMIT_JOB refused");
  return id;
}

}  // namespace brivon::client::testing
