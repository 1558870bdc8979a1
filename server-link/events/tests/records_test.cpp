// Every folder message against bytes typed in from its layout table: the requests as the link
// writes them, the mode fields, the id list blocks, and the replies as they are read.
#include <gtest/gtest.h>

#include <functional>

#include "brivon/events/codes.h"
#include "brivon/events/folders.h"
#include "golden.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::events {
namespace {

using testing::chars;
using testing::record;
using testing::same_bytes;

struct RequestRow {
  const char* name;
  u32 id;
  std::function<void()> act;
  std::vector<u8> expected;
  std::vector<u8> block = {};  // the id list block written after the record
};

class FolderRecords : public ::testing::Test {
 protected:
  // The send folder opened with filter 7: handle 4, two jobs.
  SendFolder open_send() {
    w.fb.answer(link::FB_OPEN_SEND_FOLDER, {{12, {0x04, 0x00}}, {14, {0x02, 0x00}}});
    auto f = SendFolder::open(w.link, 7);
    EXPECT_TRUE(f);
    return std::move(*f);
  }
  // The receive folder opened with filter 7: handle 6, five events.
  ReceiveFolder open_receive() {
    w.fb.answer(link::FB_OPEN_RECEIVE_FOLDER, {{12, {0x06, 0x00}}, {14, {0x05, 0x00}}});
    auto f = ReceiveFolder::open(w.link, 7);
    EXPECT_TRUE(f);
    return std::move(*f);
  }
  void check(const RequestRow& row) {
    w.fb.answer(row.id);
    row.act();
    ASSERT_FALSE(w.fb.seen().empty());
    const auto& seen = w.fb.seen().back();
    EXPECT_TRUE(same_bytes(seen.record, row.expected)) << row.name;
    EXPECT_TRUE(same_bytes(seen.block, row.block)) << row.name;
  }

  testing::ScriptedLink w;
};

TEST_F(FolderRecords, SendFolderRequests) {
  {
    SendFolder f = open_send();
    EXPECT_EQ(f.handle(), 4);
    EXPECT_EQ(f.count(), 2);
    EXPECT_TRUE(same_bytes(w.fb.seen()[0].record, record(24, {
                                                      {0, {0x18, 0x00}},              // length 24
                                                      {2, {0x19, 0x00}},              // FB_OPEN_SEND_FOLDER
                                                      {8, {0x07, 0x00, 0x00, 0x00}},  // owner filter
                                                      {22, {0x18, 0x00}},             // length copy
                                                  })));
    const std::vector<u16> three = {0x0011, 0x0222, 0x3333};
    const RequestRow rows[] = {
        {"envelope by position", link::FB_READ_ENVELOPE, [&] { (void)f.read_envelope(ReadBy::Position, 1); },
         record(34, {
                        {0, {0x22, 0x00}},              // length 34
                        {2, {0x1B, 0x00}},              // FB_READ_ENVELOPE
                        {8, {0x07, 0x00, 0x00, 0x00}},  // owner filter
                        {12, {0x04, 0x00}},             // folder handle
                        {14, {0x01, 0x00}},             // 1: by position
                        {16, {0x01, 0x00}},             // position
                        {32, {0x22, 0x00}},             // length copy
                    })},
        {"envelope by id", link::FB_READ_ENVELOPE, [&] { (void)f.read_envelope(ReadBy::Id, 0x0123); },
         record(34, {
                        {0, {0x22, 0x00}},              // length 34
                        {2, {0x1B, 0x00}},              // FB_READ_ENVELOPE
                        {8, {0x07, 0x00, 0x00, 0x00}},  // owner filter
                        {12, {0x04, 0x00}},             // folder handle
                        {14, {0x00, 0x00}},             // 0: by job id
                        {16, {0x23, 0x01}},             // job id
                        {32, {0x22, 0x00}},             // length copy
                    })},
        {"job by id", link::FB_READ_JOB, [&] { (void)f.read_job(ReadBy::Id, 0x0123); },
         record(438, {
                         {0, {0xB6, 0x01}},    // length 438
                         {2, {0x1C, 0x00}},    // FB_READ_JOB
                         {12, {0x04, 0x00}},   // folder handle (owner filter 0 at 8)
                         {14, {0x00, 0x00}},   // 0: by job id
                         {16, {0x23, 0x01}},   // job id
                         {436, {0xB6, 0x01}},  // length copy
                     })},
        {"job by position", link::FB_READ_JOB, [&] { (void)f.read_job(ReadBy::Position, 0); },
         record(438, {
                         {0, {0xB6, 0x01}},    // length 438
                         {2, {0x1C, 0x00}},    // FB_READ_JOB
                         {12, {0x04, 0x00}},   // folder handle
                         {14, {0x01, 0x00}},   // 1: by position
                         {16, {0x00, 0x00}},   // position 0
                         {436, {0xB6, 0x01}},  // length copy
                     })},
        {"send event", link::FB_READ_SEND_EVENT, [&] { (void)f.read_send_event(0x0123, 2); },
         record(558, {
                         {0, {0x2E, 0x02}},    // length 558
                         {2, {0x1D, 0x00}},    // FB_READ_SEND_EVENT
                         {12, {0x04, 0x00}},   // folder handle
                         {14, {0x23, 0x01}},   // job id
                         {16, {0x02, 0x00}},   // destination index
                         {556, {0x2E, 0x02}},  // length copy
                     })},
        {"send file", link::FB_READ_SEND_FILE, [&] { (void)f.read_send_file(0x0123, 1); },
         record(206, {
                         {0, {0xCE, 0x00}},    // length 206
                         {2, {0x1E, 0x00}},    // FB_READ_SEND_FILE
                         {12, {0x04, 0x00}},   // folder handle
                         {14, {0x23, 0x01}},   // job id
                         {16, {0x01, 0x00}},   // file index
                         {204, {0xCE, 0x00}},  // length copy
                     })},
        {"cancel one destination", link::FB_CANCEL_SEND_EVENT, [&] { (void)f.cancel(0x0123, 2); },
         record(30, {
                        {0, {0x1E, 0x00}},   // length 30
                        {2, {0x1F, 0x00}},   // FB_CANCEL_SEND_EVENT
                        {12, {0x04, 0x00}},  // folder handle
                        {14, {0x23, 0x01}},  // job id
                        {16, {0x00, 0x00}},  // 0: the destination at 18
                        {18, {0x02, 0x00}},  // destination index
                        {28, {0x1E, 0x00}},  // length copy
                    })},
        {"cancel whole job", link::FB_CANCEL_SEND_EVENT, [&] { (void)f.cancel(0x0123, 0, kCancelWholeJob); },
         record(30, {
                        {0, {0x1E, 0x00}},   // length 30
                        {2, {0x1F, 0x00}},   // FB_CANCEL_SEND_EVENT
                        {12, {0x04, 0x00}},  // folder handle
                        {14, {0x23, 0x01}},  // job id
                        {16, {0x01, 0x00}},  // 1: the whole job
                        {28, {0x1E, 0x00}},  // length copy
                    })},
        {"delete three jobs", link::FB_DELETE_JOBS, [&] { (void)f.delete_jobs(three); },
         record(28, {
                        {0, {0x1C, 0x00}},   // length 28
                        {2, {0x35, 0x00}},   // FB_DELETE_JOBS
                        {12, {0x04, 0x00}},  // folder handle
                        {14, {0x03, 0x00}},  // number of ids
                        {26, {0x1C, 0x00}},  // length copy
                    }),
         {0x0A, 0x00, 0x11, 0x00, 0x22, 0x02, 0x33, 0x33, 0x0A, 0x00}},  // 10, three ids, 10
    };
    for (const RequestRow& row : rows) check(row);
    w.fb.answer(link::FB_CLOSE_SEND_FOLDER);
  }
  EXPECT_TRUE(same_bytes(w.fb.seen().back().record, record(24, {
                                                        {0, {0x18, 0x00}},   // length 24
                                                        {2, {0x1A, 0x00}},   // FB_CLOSE_SEND_FOLDER
                                                        {12, {0x04, 0x00}},  // the handle to close
                                                        {22, {0x18, 0x00}},  // length copy
                                                    })));
  EXPECT_TRUE(w.fb.problems().empty());
}

TEST_F(FolderRecords, ReceiveFolderRequests) {
  {
    ReceiveFolder f = open_receive();
    EXPECT_EQ(get_u16le(w.fb.seen()[0].record, 2), 0x20);  // FB_OPEN_RECEIVE_FOLDER
    const std::vector<u16> three = {0x0001, 0x0002, 0x0456};
    const RequestRow rows[] = {
        {"event by position", link::FB_READ_RECEIVE_EVENT, [&] { (void)f.read_event(ReadBy::Position, 3); },
         record(256, {
                         {0, {0x00, 0x01}},              // length 256
                         {2, {0x22, 0x00}},              // FB_READ_RECEIVE_EVENT
                         {8, {0x07, 0x00, 0x00, 0x00}},  // owner filter
                         {12, {0x06, 0x00}},             // folder handle
                         {14, {0x03, 0x00}},             // position
                         {252, {0x00, 0x00}},            // 0: by position
                         {254, {0x00, 0x01}},            // length copy
                     })},
        {"event by id", link::FB_READ_RECEIVE_EVENT, [&] { (void)f.read_event(ReadBy::Id, 0x0456); },
         record(256, {
                         {0, {0x00, 0x01}},    // length 256
                         {2, {0x22, 0x00}},    // FB_READ_RECEIVE_EVENT (filter 0 at 8)
                         {12, {0x06, 0x00}},   // folder handle
                         {14, {0x56, 0x04}},   // event id
                         {252, {0x01, 0x00}},  // 1: by event id
                         {254, {0x00, 0x01}},  // length copy
                     })},
        {"set by id", link::FB_SET_RECEIVE_EVENT, [&] { (void)f.set_event(ReadBy::Id, 0x0456, 9, 0x000A); },
         record(28, {
                        {0, {0x1C, 0x00}},              // length 28
                        {2, {0x06, 0xE0}},              // FB_SET_RECEIVE_EVENT
                        {8, {0x09, 0x00, 0x00, 0x00}},  // owner to store
                        {12, {0x06, 0x00}},             // folder handle
                        {14, {0x00, 0x00}},             // 0: named by id
                        {16, {0x56, 0x04}},             // event id
                        {18, {0x0A, 0x00}},             // flags: viewed, routed
                        {26, {0x1C, 0x00}},             // length copy
                    })},
        {"set by position", link::FB_SET_RECEIVE_EVENT,
         [&] { (void)f.set_event(ReadBy::Position, 4, 9, 0x0010); },
         record(28, {
                        {0, {0x1C, 0x00}},              // length 28
                        {2, {0x06, 0xE0}},              // FB_SET_RECEIVE_EVENT
                        {8, {0x09, 0x00, 0x00, 0x00}},  // owner to store
                        {12, {0x06, 0x00}},             // folder handle
                        {14, {0x01, 0x00}},             // 1: named by position
                        {16, {0x04, 0x00}},             // position
                        {18, {0x10, 0x00}},             // flags: delivered to At Work
                        {26, {0x1C, 0x00}},             // length copy
                    })},
        {"delete three events", link::FB_DELETE_RECEIVE_EVENTS, [&] { (void)f.delete_events(three); },
         record(28, {
                        {0, {0x1C, 0x00}},   // length 28
                        {2, {0x36, 0x00}},   // FB_DELETE_RECEIVE_EVENTS
                        {12, {0x06, 0x00}},  // folder handle
                        {14, {0x03, 0x00}},  // number of ids
                        {20, {0x01, 0x00}},  // 1
                        {26, {0x1C, 0x00}},  // length copy
                    }),
         {0x0A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x56, 0x04, 0x0A, 0x00}},  // 10, three ids, 10
    };
    for (const RequestRow& row : rows) check(row);
    w.fb.answer(link::FB_CLOSE_RECEIVE_FOLDER);
  }
  EXPECT_TRUE(same_bytes(w.fb.seen().back().record, record(24, {
                                                        {0, {0x18, 0x00}},   // length 24
                                                        {2, {0x21, 0x00}},   // FB_CLOSE_RECEIVE_FOLDER
                                                        {12, {0x06, 0x00}},  // the handle to close
                                                        {22, {0x18, 0x00}},  // length copy
                                                    })));
  EXPECT_TRUE(w.fb.problems().empty());
}

TEST(FolderReplies, Envelope) {
  const Envelope e = decode_envelope(record(34, {
      {8, {0x09, 0x00, 0x00, 0x00}},  // owner
      {18, {0x23, 0x01}},             // job id
      {22, {0x02, 0x00}},             // destinations
      {24, {0x01, 0x00}},             // files
      {26, {0x00, 0x20}},             // flags 0x2000: type 2
  }));
  EXPECT_EQ(e.owner, 9u);
  EXPECT_EQ(e.job_id, 0x0123);
  EXPECT_EQ(e.destinations, 2);
  EXPECT_EQ(e.files, 1);
  EXPECT_EQ(event_type_name(e.flags), "Print");
}

TEST(FolderReplies, Job) {
  const Job j = decode_job(record(438, {
      {8, {0x09, 0x00, 0x00, 0x00}},            // owner
      {18, {0x23, 0x01}},                       // job id
      {20, {0x40, 0xE2, 0x01, 0x00}},           // scheduled 123456
      {24, chars("2")},                         // priority text
      {34, chars("MEMO@")},                     // cover page name
      {114, {'P', 'C', '1', 0x00, 'i', 'd', '7'}},  // origin, the sender's bytes behind it
      {274, chars("Quarterly")},                // subject
      {314, chars("Jane")},                     // sender
      {422, {0x03, 0x00}},                      // destinations
      {424, {0x02, 0x00}},                      // files
      {428, {0x11, 0x00}},                      // the network fax API's value
      {430, {0x00, 0x10}},                      // flags: type 1
  }));
  EXPECT_EQ(j.owner, 9u);
  EXPECT_EQ(j.job_id, 0x0123);
  EXPECT_EQ(j.scheduled, 123456u);
  EXPECT_EQ(priority_name(j.priority), "High");
  EXPECT_EQ(j.cover_page, "MEMO@");
  EXPECT_TRUE(j.has_cover_text());
  EXPECT_EQ(j.origin, "PC1");
  EXPECT_EQ(j.origin_bytes[4], 'i');
  EXPECT_EQ(j.origin_bytes[6], '7');
  EXPECT_EQ(j.subject, "Quarterly");
  EXPECT_EQ(j.sender, "Jane");
  EXPECT_EQ(j.destinations, 3);
  EXPECT_EQ(j.files, 2);
  EXPECT_EQ(j.queue_value, 0x11);
  EXPECT_EQ(event_type_name(j.flags), "Binary");
}

TEST(FolderReplies, SendEvent) {
  const SendEvent e = decode_send_event(record(558, {
      {14, {0x23, 0x01}},              // job id
      {16, {0x01, 0x00}},              // destination index
      {20, {0x05, 0x00}},              // person record: id
      {22, chars("Smith")},            // person record: Last Name
      {42, chars("Jane")},             // person record: First Name
      {126, chars("555-0100")},        // person record: Fax Number
      {168, chars("B42")},             // person record: Billing Data
      {314, chars("9,5550100")},       // number dialled
      {444, {0x10, 0x00, 0x00, 0x00}},  // scheduled 16
      {448, {0x20, 0x00, 0x00, 0x00}},  // finished 32
      {452, {0x05, 0x00}},             // status 5
      {456, {0x03, 0x00}},             // pages
      {460, {0x3C, 0x00, 0x00, 0x00}},  // connect time 60
      {464, {0x02, 0x00}},             // re-dials
  }));
  EXPECT_EQ(e.job_id, 0x0123);
  EXPECT_EQ(e.destination, 1);
  EXPECT_EQ(e.person.id, 5);
  EXPECT_EQ(e.person.last_name, "Smith");
  EXPECT_EQ(e.person.first_name, "Jane");
  EXPECT_EQ(e.person.fax_number, "555-0100");
  EXPECT_EQ(e.person.billing, "B42");
  EXPECT_EQ(e.shown_number(), "9,5550100");
  EXPECT_EQ(e.scheduled, 16u);
  EXPECT_EQ(e.finished, 32u);
  EXPECT_EQ(status_text(e.status).short_text, "Fax errror");
  EXPECT_EQ(e.pages, 3);
  EXPECT_EQ(e.connect_seconds, 60u);
  EXPECT_EQ(e.redials, 2);

  const SendEvent undialled = decode_send_event(record(558, {{126, chars("555-0100")}}));
  EXPECT_EQ(undialled.shown_number(), "555-0100");  // nothing dialled: the person's number
}

TEST(FolderReplies, SendFile) {
  const SendFile f = decode_send_file(record(206, {
      {14, {0x23, 0x01}},  // job id
      {16, {0x01, 0x00}},  // file index
      {18, {0x04, 0x01}},  // document type 260
      {20, {'Q', '1', '.', 'D', 'C', 'X', 0x00, '~', 'R', 'e', 'p', 'o', 'r', 't'}},  // name, NUL, "~" title
      {180, {0x02, 0x00}},  // scaled to the page width
      {182, {0x01, 0x00}},  // high resolution
      {190, {0x01, 0x00}},  // no page break
      {192, {0x01, 0x00}},  // deleted when done
      {196, {0x07, 0x00}},  // number shown beside the name
  }));
  EXPECT_EQ(f.document_type, 260);
  EXPECT_EQ(f.server_name, "Q1.DCX");
  EXPECT_EQ(f.title, "Report");
  EXPECT_EQ(f.scale, 2);
  EXPECT_EQ(f.resolution, 1);
  EXPECT_EQ(f.no_page_break, 1);
  EXPECT_EQ(f.delete_when_done, 1);
  EXPECT_EQ(f.shown_number, 7);
}

TEST(FolderReplies, ReceiveEvent) {
  const ReceiveEvent e = decode_receive_event(record(256, {
      {8, {0x00, 0x00, 0x00, 0x00}},   // owner 0: not routed
      {16, {0x02, 0x00}},              // device number 1 plus one
      {18, {0x01, 0x02, 0x03, 0x04}},  // received
      {22, {0x2D, 0x00, 0x00, 0x00}},  // connect time 45
      {26, {0x04, 0x00}},              // pages
      {28, {0x01, 0x00}},              // status 1
      {32, chars("+1 555 0100")},      // sender
      {96, chars("FAX00012.TIF")},     // image file
      {176, chars("DID 12")},          // routing information
      {248, {0x56, 0x04}},             // event id
      {250, {0x03, 0x00}},             // flags
  }));
  EXPECT_EQ(e.owner, 0u);
  EXPECT_EQ(e.device, 2);
  EXPECT_EQ(e.received, 0x04030201u);
  EXPECT_EQ(e.connect_seconds, 45u);
  EXPECT_EQ(e.pages, 4);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.sender, "+1 555 0100");
  EXPECT_EQ(e.image_file, "FAX00012.TIF");
  EXPECT_EQ(e.routing, "DID 12");
  EXPECT_EQ(e.event_id, 0x0456);
  EXPECT_EQ(e.flags, 0x0003);
}

}  // namespace
}  // namespace brivon::events
