// Field layouts of the phone-directory messages, the person record and the group record.
// Offsets are from the start of the record (faxbios or system header included); every layout is
// checked against the catalogue size, the trailing length copy of faxbios records left free.
#pragma once

#include "brivon/records/catalogue.h"

namespace brivon::directory {

using link::Field;
using link::Text;

// Person record: 294 bytes, carried inside FB_READ_PERSON, FB_WRITE_PERSON and FB_READ_SEND_EVENT.
// Offsets here are from the start of the person record itself.
inline constexpr size_t kPersonSize = 294;
struct PersonRec {
  static constexpr Field<u16> id{0};  // 0 in a record still to be created
  static constexpr Text last_name{2, 20};
  static constexpr Text first_name{22, 20};
  static constexpr Text company{42, 32};
  static constexpr Text notes{74, 32};
  static constexpr Text fax_number{106, 32};
  // 138..147 not used by the client
  static constexpr Text billing{148, 22};
  static constexpr Text voice_number{170, 32};
  // 202..253 not used by the client
  static constexpr Field<u32> flags{254};
  static constexpr Text polling_code{258, 21};
  // 279..291 not used by the client
  static constexpr Field<u16> trailer{292};  // carried unchanged from read to write
};
static_assert(PersonRec::trailer.end() == kPersonSize);
static_assert(PersonRec::polling_code.end() == 279);

// Person flags the client knows; it writes every other bit as 0.
enum PersonFlag : u32 {
  kPersonPolling = 0x00008000,
  kPersonBft = 0x00010000,
  kPersonCompanyInLog = 0x10000000,
};
inline constexpr u32 kPersonKnownFlags = kPersonPolling | kPersonBft | kPersonCompanyInLog;

// Group record as FB_READ_GROUP returns it (from offset 18 of that reply): 44 bytes.
inline constexpr size_t kGroupSize = 44;
struct GroupRec {
  static constexpr Field<u16> id{0};
  static constexpr Text name{2, 40};
  static constexpr Field<u16> member_count{42};
};
static_assert(GroupRec::member_count.end() == kGroupSize);

// Read modes of FB_READ_PERSON and FB_READ_GROUP.
inline constexpr u16 kReadById = 0;
inline constexpr u16 kReadByPosition = 1;
// Open modes of FB_OPEN_DIRECTORY.
inline constexpr u16 kOpenReadOnly = 0;
inline constexpr u16 kOpenUpdate = 1;

struct OpenDirectoryRec {  // FB_OPEN_DIRECTORY
  static constexpr Text path{12, 160};  // without extension
  static constexpr Field<u16> mode{172};
  static constexpr Field<u16> handle{174};         // reply
  static constexpr Field<u16> person_count{176};   // reply
  static constexpr Field<u16> group_count{178};    // reply
};
static_assert(OpenDirectoryRec::group_count.end() <= link::fb_size(link::FB_OPEN_DIRECTORY) - 2);

struct CloseDirectoryRec {  // FB_CLOSE_DIRECTORY
  static constexpr Field<u16> handle{12};
};
static_assert(CloseDirectoryRec::handle.end() <= link::fb_size(link::FB_CLOSE_DIRECTORY) - 2);

struct ReadPersonRec {  // FB_READ_PERSON
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> mode{14};
  static constexpr Field<u16> key{16};  // position or record id
  static constexpr size_t kPerson = 20;  // reply
};
static_assert(ReadPersonRec::kPerson + kPersonSize <= link::fb_size(link::FB_READ_PERSON) - 2);

struct ReadGroupRec {  // FB_READ_GROUP
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> mode{14};
  static constexpr Field<u16> key{16};   // position or group id
  static constexpr size_t kGroup = 18;   // reply: group record
  static constexpr Field<u16> id{18};
  static constexpr Text name{20, 40};
  static constexpr Field<u16> member_count{60};
};
static_assert(ReadGroupRec::kGroup + kGroupSize <= link::fb_size(link::FB_READ_GROUP) - 2);
static_assert(ReadGroupRec::member_count.at == ReadGroupRec::kGroup + GroupRec::member_count.at);

struct ReadMembersRec {  // FB_READ_MEMBERS; the member list block follows a reply of status 0
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> group_id{14};
  static constexpr Field<u16> zero{16};
  static constexpr Field<u16> count{18};
};
static_assert(ReadMembersRec::count.end() <= link::fb_size(link::FB_READ_MEMBERS) - 2);

struct WritePersonRec {  // FB_WRITE_PERSON
  static constexpr Field<u16> handle{12};
  static constexpr size_t kPerson = 14;
  static constexpr Field<u16> reply_id{308};
};
static_assert(WritePersonRec::kPerson + kPersonSize == WritePersonRec::reply_id.at);
static_assert(WritePersonRec::reply_id.end() <= link::fb_size(link::FB_WRITE_PERSON) - 2);

struct WriteGroupRec {  // FB_WRITE_GROUP
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> id{14};  // 0 creates a group
  static constexpr Text name{16, 40};
  static constexpr Field<u16> reply_id{56};
};
static_assert(WriteGroupRec::reply_id.end() <= link::fb_size(link::FB_WRITE_GROUP) - 2);

struct DeleteEntryRec {  // FB_DELETE_PERSON, FB_DELETE_GROUP
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> id{14};
};
static_assert(DeleteEntryRec::id.end() <= link::fb_size(link::FB_DELETE_PERSON) - 2);
static_assert(link::fb_size(link::FB_DELETE_PERSON) == link::fb_size(link::FB_DELETE_GROUP));

struct MemberRec {  // FB_ADD_MEMBER, FB_REMOVE_MEMBER
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> group_id{14};
  static constexpr Field<u16> person_id{16};
};
static_assert(MemberRec::person_id.end() <= link::fb_size(link::FB_ADD_MEMBER) - 2);
static_assert(link::fb_size(link::FB_ADD_MEMBER) == link::fb_size(link::FB_REMOVE_MEMBER));

struct CreateDirectoryRec {  // FB_CREATE_DIRECTORY
  static constexpr Text path{12, 80};  // without extension
  static constexpr Text description{92, 86};
};
static_assert(CreateDirectoryRec::description.end() <= link::fb_size(link::FB_CREATE_DIRECTORY) - 2);

struct DeleteFileRec {  // FB_DELETE_FILE
  static constexpr Text path{12, 86};  // with extension
};
static_assert(DeleteFileRec::path.end() <= link::fb_size(link::FB_DELETE_FILE) - 2);

struct DirectoryInfoRec {  // FB_READ_DIRECTORY_INFO, FB_WRITE_DIRECTORY_INFO
  static constexpr Field<u16> handle{12};
  static constexpr Text description{14, 86};
};
static_assert(DirectoryInfoRec::description.end() <= link::fb_size(link::FB_READ_DIRECTORY_INFO) - 2);
static_assert(link::fb_size(link::FB_READ_DIRECTORY_INFO) == link::fb_size(link::FB_WRITE_DIRECTORY_INFO));

struct FindFileRec {  // SYS_FIND_FILE (system channel)
  static constexpr Field<u32> ordinal{12};
  static constexpr Text name{16, 96};  // request: the pattern (ordinal 0); reply: the n-th match
};
static_assert(FindFileRec::name.end() <= link::sys_size(link::SYS_FIND_FILE));

// The four server files of a directory, in the order the client deletes them.
inline constexpr const char* kDirectoryExtensions[] = {"per", "grp", "lst", "dsc"};

}  // namespace brivon::directory
