// Field layouts of the job messages. Offsets count from the first byte of the record (faxbios
// header included); every layout is checked against the catalogue size, the trailing length copy
// left free.
#pragma once

#include "brivon/records/catalogue.h"
#include "brivon/records/directory.h"

namespace brivon::scheduling {

using link::Field;
using link::fb_size;
using link::Text;

struct CreateJobRec {  // FB_CREATE_JOB
  static constexpr Field<u32> user_id{8};
  static constexpr Field<u16> job_id{12};  // reply
  static constexpr Field<u16> origin{14};
};
static_assert(CreateJobRec::origin.end() <= fb_size(link::FB_CREATE_JOB) - 2);
// Origin flag of a job that comes from the print monitor or the fax monitor program (mode bit 0).
inline constexpr u16 kOriginMonitor = 0x2000;

struct AddDestinationRec {  // FB_ADD_DESTINATION
  static constexpr Field<u16> job_id{12};
  static constexpr size_t kPerson = 18;  // a person record of the phone directory
  // The fax number may run past its 32-byte field into the unused bytes behind it.
  static constexpr Text fax_number{kPerson + directory::PersonRec::fax_number.at, 37};
  // In bytes the person record leaves unused.
  static constexpr Field<u16> kind{164};
};
static_assert(AddDestinationRec::kPerson + directory::kPersonSize <= fb_size(link::FB_ADD_DESTINATION) - 2);
static_assert(AddDestinationRec::kind.at >= AddDestinationRec::kPerson + directory::PersonRec::fax_number.end());
static_assert(AddDestinationRec::kind.end() <= AddDestinationRec::kPerson + directory::PersonRec::billing.at);
static_assert(AddDestinationRec::fax_number.end() <= AddDestinationRec::kind.at);
inline constexpr u16 kDestinationKind = 4;
inline constexpr size_t kMaxDestinationFaxNumber = AddDestinationRec::fax_number.width - 1;  // 36

struct AddFileRec {  // FB_ADD_FILE
  static constexpr Field<u16> job_id{12};
  static constexpr Field<u16> type{14};
  // The server's name of the file, a NUL, then "~" and the title.
  static constexpr Text name{16, 80};
  static constexpr Text font{96, 80};
  static constexpr Field<u16> scale{176};       // kScaleToPageWidth or 0
  static constexpr Field<u16> resolution{178};  // 1 high, 0 low
  static constexpr Field<u16> reserved182{182};
  static constexpr Field<u16> reserved184{184};
  static constexpr Field<u16> no_page_break{186};
  static constexpr Field<u16> disposition{188};
};
static_assert(AddFileRec::disposition.end() <= fb_size(link::FB_ADD_FILE) - 2);
static_assert(AddFileRec::name.end() == AddFileRec::font.at);
inline constexpr u16 kScaleToPageWidth = 2;

// Document type codes of AddFileRec::type.
inline constexpr u16 kTypeText = 2;
inline constexpr u16 kTypeTiff = 3;
inline constexpr u16 kTypePcx = 256;
inline constexpr u16 kTypeDcx = 260;
inline constexpr u16 kTypePcl4 = 270;
inline constexpr u16 kTypePcl5 = 271;
inline constexpr u16 kTypePostscript1 = 280;
inline constexpr u16 kTypePostscript2 = 281;
inline constexpr u16 kTypeGif = 320;
inline constexpr u16 kTypeMg3 = 330;
inline constexpr u16 kTypeBmp = 331;

struct SetJobRec {  // FB_SET_JOB
  static constexpr Field<u16> job_id{12};
  static constexpr Field<u32> scheduled_time{14};  // local epoch seconds, 0 = now
  static constexpr Text priority{18, 10};          // "0".."3", empty = not given
  static constexpr Text cover_page{28, 80};        // "@" appended when a cover message was added
  static constexpr Text computer{108, 160};        // "\\" and the computer name
  static constexpr Text subject{268, 40};
  static constexpr Text sender{308, 40};
};
static_assert(SetJobRec::sender.end() <= fb_size(link::FB_SET_JOB) - 2);
static_assert(SetJobRec::priority.end() == SetJobRec::cover_page.at);
static_assert(SetJobRec::computer.end() == SetJobRec::subject.at);

struct DiscardJobRec {  // FB_DISCARD_JOB
  static constexpr Field<u16> job_id{12};
};
static_assert(DiscardJobRec::job_id.end() <= fb_size(link::FB_DISCARD_JOB) - 2);

struct SubmitJobRec {  // FB_SUBMIT_JOB
  static constexpr Field<u32> user_id{8};
  static constexpr Field<u16> job_id{12};
};
static_assert(SubmitJobRec::job_id.end() <= fb_size(link::FB_SUBMIT_JOB) - 2);

// Disposition codes of FB_ADD_FILE.
inline constexpr u16 kDispositionKeep = 0;
inline constexpr u16 kDispositionOne = 1;
inline constexpr u16 kDispositionDelete = 2;

}  // namespace brivon::scheduling
