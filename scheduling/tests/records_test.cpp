// The job records byte for byte, against bytes typed in from the layout tables.
#include <gtest/gtest.h>

#include <string>

#include "brivon/link/string_table.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/records.h"
#include "brivon/scheduling/strings.h"
#include "golden.h"

namespace brivon::scheduling {
namespace {

using testing::Golden;
using testing::same_bytes;

TEST(Records, CreateJob) {
  const std::vector<u8> expected = {
      0, 0, 0, 0, 0, 0, 0, 0,  // header (the link's)
      0x07, 0, 0, 0,           // user id
      0, 0,                    // reply: job id
      0x00, 0x20,              // origin flags: from a monitor program
      0, 0, 0, 0, 0, 0,        // unused, trailer
  };
  EXPECT_TRUE(same_bytes(encode_create_job(7, kOriginMonitor), expected));
}

TEST(Records, DiscardAndSubmitJob) {
  const std::vector<u8> discard = {
      0, 0, 0, 0, 0, 0, 0, 0,  // header
      0, 0, 0, 0,              // unused
      0x23, 0x01,              // job id
      0, 0, 0, 0, 0, 0, 0, 0,  // unused, trailer
  };
  EXPECT_TRUE(same_bytes(encode_discard_job(0x0123), discard));
  const std::vector<u8> submit = {
      0, 0, 0, 0, 0, 0, 0, 0,  // header
      0x07, 0, 0, 0,           // user id
      0x23, 0x01,              // job id
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // unused, trailer
  };
  EXPECT_TRUE(same_bytes(encode_submit_job(7, 0x0123), submit));
}

directory::Person ada() {
  directory::Person p;
  p.first_name = "Ada";
  p.last_name = "Lovelace";
  p.company = "Analytical Engines";
  p.fax_number = "+44 20 7946 0000";
  p.billing = "B-17";
  return p;
}

TEST(Records, AddDestination) {
  const Golden expected = Golden(320)
                              .at(12, {0x23, 0x01})               // job id
                              .at(18, {0x00, 0x00})               // person: record id
                              .chars(20, "Lovelace")              // person: last name
                              .chars(40, "Ada")                   // person: first name
                              .chars(60, "Analytical Engines")    // person: company
                              .chars(124, "+44 20 7946 0000")     // person: fax number
                              .at(164, {0x04, 0x00})              // destination kind
                              .chars(166, "B-17");                // person: billing code
  EXPECT_TRUE(same_bytes(encode_add_destination(0x0123, ada()), expected));
}

TEST(Records, AddDestinationFaxNumberRunsIntoTheUnusedBytes) {
  directory::Person p = ada();
  p.fax_number = "0123456789012345678901234567890123456789";  // 40 digits
  const Golden expected = Golden(320)
                              .at(12, {0x23, 0x01})                              // job id
                              .chars(20, "Lovelace")                             // last name
                              .chars(40, "Ada")                                  // first name
                              .chars(60, "Analytical Engines")                   // company
                              .chars(124, "012345678901234567890123456789012345")  // 36 of the 40, NUL at 160
                              .at(164, {0x04, 0x00})                             // destination kind
                              .chars(166, "B-17");                               // billing code
  EXPECT_TRUE(same_bytes(encode_add_destination(0x0123, p), expected));
}

JobFile report() {
  JobFile f;
  f.path = "/home/alice/a very long local folder name/report.txt";
  f.title = "Quarterly report";
  f.type = kTypeText;
  f.font = "cour12.fnt";
  f.high_resolution = true;
  f.scale = true;
  f.no_page_break = true;
  f.disposition = kDispositionDelete;
  return f;
}

TEST(Records, AddFile) {
  const Golden expected = Golden(198)
                              .at(12, {0x23, 0x01})           // job id
                              .at(14, {0x02, 0x00})           // document type: text
                              .chars(16, "Q0000001.FAX")      // server's name of the file
                              .chars(29, "~Quarterly report")  // behind the name's NUL: "~" and the title
                              .chars(96, "cour12.fnt")        // font file
                              .at(176, {0x02, 0x00})          // scale to page width
                              .at(178, {0x01, 0x00})          // resolution: high
                              .at(182, {0x00, 0x00})          // 0
                              .at(184, {0x00, 0x00})          // 0
                              .at(186, {0x01, 0x00})          // no page break
                              .at(188, {0x02, 0x00});         // disposition: delete when done
  auto rec = encode_add_file(0x0123, report(), "Q0000001.FAX");
  ASSERT_TRUE(rec.ok());
  EXPECT_TRUE(same_bytes(*rec, expected));
}

TEST(Records, AddFileCutsTheTitleNeverTheName) {
  JobFile f = report();
  const std::string name70(70, 'N');
  auto rec = encode_add_file(1, f, name70);
  ASSERT_TRUE(rec.ok());
  // 70 + NUL, "~" and seven title characters, the field's own NUL at 95.
  EXPECT_EQ(std::string(rec->begin() + 16, rec->begin() + 96), name70 + '\0' + "~Quarter" + '\0');

  // No room for "~" and a terminator: the name stands alone.
  rec = encode_add_file(1, f, std::string(78, 'N'));
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ(std::string(rec->begin() + 16, rec->begin() + 96), std::string(78, 'N') + std::string(2, '\0'));

  // A name or font that would be cut names another file.
  EXPECT_EQ(encode_add_file(1, f, std::string(80, 'N')).error().code, kErrNameTooLong);
  f.font = std::string(80, 'f');
  EXPECT_EQ(encode_add_file(1, f, "Q1").error().code, kErrNameTooLong);
}

TEST(Records, SetJob) {
  JobParameters p;
  p.scheduled_time = 825638400;  // 1996-03-01 00:00
  p.priority = Priority::High;
  p.cover_page = "DEFAULT";
  p.subject = "Quarterly figures";
  p.sender = "ALICE";
  const Golden expected = Golden(358)
                              .at(12, {0x23, 0x01})              // job id
                              .at(14, {0x00, 0x3E, 0x36, 0x31})  // scheduled time
                              .chars(18, "2")                    // priority: high
                              .chars(28, "DEFAULT")              // cover page name
                              .chars(108, "\\\\WS01")            // originating computer
                              .chars(268, "Quarterly figures")   // subject
                              .chars(308, "ALICE");              // sender
  auto rec = encode_set_job(0x0123, p, "WS01");
  ASSERT_TRUE(rec.ok());
  EXPECT_TRUE(same_bytes(*rec, expected));

  // Not given: an empty priority field; immediate: time 0.
  p = JobParameters{};
  rec = encode_set_job(0x0123, p, "WS01");
  ASSERT_TRUE(rec.ok());
  EXPECT_TRUE(same_bytes(*rec, Golden(358).at(12, {0x23, 0x01}).chars(108, "\\\\WS01")));

  p.cover_page = std::string(80, 'c');
  EXPECT_EQ(encode_set_job(1, p, "WS01").error().code, kErrNameTooLong);
}

TEST(Records, TextsGoOutAsWindows1252) {
  JobParameters p;
  p.subject = "Caf\xC3\xA9 \xE2\x82\xAC";  // "Café €" in UTF-8
  auto rec = encode_set_job(1, p, "WS01");
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ(std::string(rec->begin() + 268, rec->begin() + 275), std::string("Caf\xE9 \x80\0", 7));
}

TEST(DocumentTypes, CodesAndNamesInTheirOrder) {
  const std::vector<std::pair<u16, std::string>> table = {
      {2, "ASCII Text"},         {320, "Compuserve (GIF)"},   {270, "HPPCL 4"},
      {271, "HPPCL 5"},          {260, "Intel (DCX)"},        {330, "Microsoft MG3"},
      {256, "Paintbrush (PCX)"}, {280, "Postscript Level I"}, {281, "Postscript Level II"},
      {3, "TIFF (G3/G4)"},       {331, "Windows BMP"},
  };
  const std::vector<std::string> names = qplan_strings().list(kStrTypeNames);
  ASSERT_EQ(names.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(kDocumentTypes[i].code, table[i].first);
    EXPECT_EQ(names[i], table[i].second);
    EXPECT_EQ(document_type_index(table[i].first), i);
  }
  // A code that is not in the table shows as the first name.
  EXPECT_EQ(document_type_name(999), "ASCII Text");
  EXPECT_TRUE(is_printer_language(270) && is_printer_language(281));
  EXPECT_FALSE(is_printer_language(2) || is_printer_language(3));
}

}  // namespace
}  // namespace brivon::scheduling
