// Field layouts of the send and receive folder messages. Offsets are from the start of the record,
// the faxbios header included; every layout is checked against the catalogue size, the trailing
// length copy left free.
#pragma once

#include "brivon/records/catalogue.h"
#include "brivon/records/directory.h"

namespace brivon::events {

using link::fb_size;
using link::Field;
using link::Text;

// Event status codes (FB_READ_SEND_EVENT +452, FB_READ_RECEIVE_EVENT +28) the client names.
inline constexpr u16 kStatusPending = 0;
inline constexpr u16 kStatusDone = 1;
inline constexpr u16 kStatusCanceled = 2;

// The type in the top four bits of a job's flags word.
constexpr u16 event_type(u16 job_flags) { return u16(job_flags >> 12); }
inline constexpr u16 kEventTypePrint = 2;
inline constexpr u16 kPrintJobFlags = 0x2000;

// Receive-event flags (FB_READ_RECEIVE_EVENT +250, FB_SET_RECEIVE_EVENT +18).
enum ReceiveFlag : u16 {
  kReceiveFlag1 = 0x0001,  // kept as the server sends it; routing clears it
  kReceiveViewed = 0x0002,
  kReceivePrinted = 0x0004,
  kReceiveRouted = 0x0008,
  kReceiveAtWork = 0x0010,  // delivered to At Work
};

// Mode fields. Envelope, job and receive-event flags writes share one sense; the receive-event
// read has the opposite one.
inline constexpr u16 kEnvelopeById = 0;      // FB_READ_ENVELOPE +14, FB_READ_JOB +14
inline constexpr u16 kEnvelopeByPosition = 1;
inline constexpr u16 kSetById = 0;           // FB_SET_RECEIVE_EVENT +14
inline constexpr u16 kSetByPosition = 1;
inline constexpr u16 kReceiveByPosition = 0;  // FB_READ_RECEIVE_EVENT +252
inline constexpr u16 kReceiveById = 1;
inline constexpr u16 kCancelOneDestination = 0;  // FB_CANCEL_SEND_EVENT +16
inline constexpr u16 kCancelWholeJob = 1;        // sent by the network fax API with destination 0

struct FolderRec {  // FB_OPEN/CLOSE_SEND_FOLDER, FB_OPEN/CLOSE_RECEIVE_FOLDER
  static constexpr Field<u32> owner_filter{8};  // open request; 0 = all users
  static constexpr Field<u16> handle{12};       // open reply; close request
  static constexpr Field<u16> count{14};        // open reply: jobs or receive events
};
static_assert(FolderRec::count.end() <= fb_size(link::FB_OPEN_SEND_FOLDER) - 2);
static_assert(fb_size(link::FB_OPEN_SEND_FOLDER) == fb_size(link::FB_CLOSE_SEND_FOLDER));
static_assert(fb_size(link::FB_OPEN_SEND_FOLDER) == fb_size(link::FB_OPEN_RECEIVE_FOLDER));
static_assert(fb_size(link::FB_OPEN_RECEIVE_FOLDER) == fb_size(link::FB_CLOSE_RECEIVE_FOLDER));

struct EnvelopeRec {  // FB_READ_ENVELOPE
  static constexpr Field<u32> owner{8};  // request: owner filter; reply: the job's owner
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> mode{14};
  static constexpr Field<u16> key{16};   // position or job id
  static constexpr Field<u16> job_id{18};
  static constexpr Field<u16> destinations{22};
  static constexpr Field<u16> files{24};
  static constexpr Field<u16> flags{26};  // top four bits: event type
};
static_assert(EnvelopeRec::flags.end() <= fb_size(link::FB_READ_ENVELOPE) - 2);

struct JobRec {  // FB_READ_JOB
  static constexpr Field<u32> owner{8};  // request: 0; reply: the job's owner
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> mode{14};
  static constexpr Field<u16> key{16};
  static constexpr Field<u16> job_id{18};
  static constexpr Field<u32> scheduled{20};  // local epoch seconds, 0 = immediately
  static constexpr Text priority{24, 10};     // "0" .. "3"
  static constexpr Text cover_page{34, 80};   // ends in "@" when file 0 is a cover message text
  static constexpr Text origin{114, 160};     // bytes behind its terminator belong to the sender
  static constexpr Text subject{274, 40};
  static constexpr Text sender{314, 40};
  static constexpr Field<u16> destinations{422};
  static constexpr Field<u16> files{424};
  static constexpr Field<u16> queue_value{428};  // copied by the network fax API only
  static constexpr Field<u16> flags{430};
};
static_assert(JobRec::origin.end() == JobRec::subject.at);
static_assert(JobRec::flags.end() <= fb_size(link::FB_READ_JOB) - 2);

struct SendEventRec {  // FB_READ_SEND_EVENT
  static constexpr Field<u32> zero{8};
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> job_id{14};
  static constexpr Field<u16> destination{16};
  static constexpr size_t kPerson = 20;            // reply: the destination as a person record
  static constexpr Text dialled{314, 130};         // reply: may be empty
  static constexpr Field<u32> scheduled{444};
  static constexpr Field<u32> finished{448};
  static constexpr Field<u16> status{452};
  static constexpr Field<u16> pages{456};
  static constexpr Field<u32> connect_seconds{460};
  static constexpr Field<u16> redials{464};
};
static_assert(SendEventRec::kPerson + directory::kPersonSize == SendEventRec::dialled.at);
static_assert(SendEventRec::dialled.end() == SendEventRec::scheduled.at);
static_assert(SendEventRec::redials.end() <= fb_size(link::FB_READ_SEND_EVENT) - 2);

struct SendFileRec {  // FB_READ_SEND_FILE
  static constexpr Field<u32> zero{8};
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> job_id{14};
  static constexpr Field<u16> file{16};
  static constexpr Field<u16> document_type{18};
  static constexpr Text name{20, 80};  // the server's name; may be followed by "~" and a title
  static constexpr Field<u16> scale{180};     // 2 = scaled to the standard page width
  static constexpr Field<u16> resolution{182};  // 0 = low
  static constexpr Field<u16> no_page_break{190};
  static constexpr Field<u16> delete_when_done{192};
  static constexpr Field<u16> shown_number{196};
};
static_assert(SendFileRec::shown_number.end() <= fb_size(link::FB_READ_SEND_FILE) - 2);

struct CancelRec {  // FB_CANCEL_SEND_EVENT
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> job_id{14};
  static constexpr Field<u16> scope{16};
  static constexpr Field<u16> destination{18};
};
static_assert(CancelRec::destination.end() <= fb_size(link::FB_CANCEL_SEND_EVENT) - 2);

struct ReceiveEventRec {  // FB_READ_RECEIVE_EVENT
  static constexpr Field<u32> owner{8};  // request: filter (0 by id); reply: owner, 0 = not routed
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> key{14};   // position or event id
  static constexpr Field<u16> device{16};  // device number + 1
  static constexpr Field<u32> received{18};
  static constexpr Field<u32> connect_seconds{22};
  static constexpr Field<u16> pages{26};
  static constexpr Field<u16> status{28};
  static constexpr Text sender{32, 64};
  static constexpr Text image_file{96, 80};
  static constexpr Text routing{176, 72};
  static constexpr Field<u16> event_id{248};
  static constexpr Field<u16> flags{250};
  static constexpr Field<u16> mode{252};
};
static_assert(ReceiveEventRec::routing.end() == ReceiveEventRec::event_id.at);
static_assert(ReceiveEventRec::mode.end() <= fb_size(link::FB_READ_RECEIVE_EVENT) - 2);

struct SetReceiveEventRec {  // FB_SET_RECEIVE_EVENT
  static constexpr Field<u32> owner{8};
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> mode{14};
  static constexpr Field<u16> key{16};
  static constexpr Field<u16> flags{18};
};
static_assert(SetReceiveEventRec::flags.end() <= fb_size(link::FB_SET_RECEIVE_EVENT) - 2);

struct DeleteRec {  // FB_DELETE_JOBS, FB_DELETE_RECEIVE_EVENTS; the id list block follows
  static constexpr Field<u16> handle{12};
  static constexpr Field<u16> count{14};
  static constexpr Field<u16> receive_marker{20};  // FB_DELETE_RECEIVE_EVENTS only: 1
};
static_assert(DeleteRec::receive_marker.end() <= fb_size(link::FB_DELETE_JOBS) - 2);
static_assert(fb_size(link::FB_DELETE_JOBS) == fb_size(link::FB_DELETE_RECEIVE_EVENTS));

}  // namespace brivon::events
