// The job socket's records and the option text of CUPS.
#include <gtest/gtest.h>

#include "brivon/capture/job_socket.h"

namespace brivon::capture {
namespace {

// Pins the record layout both ends of the socket rely on: server at 8, user at 72, title at 136,
// fax number at 396, queue name at 444. The round trip at the end shows that decoding reads the
// same places.
TEST(JobHeader, FieldsAtTheirOffsets) {
  // Four different bytes in the job id make a wrong byte order show.
  const JobHeader h{0x01020304, "faxsrv", "smith", "Letter", "5550100", "brivon-fax"};
  auto r = encode_job_header(h);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0], 'H');
  EXPECT_EQ((*r)[4], 0x04);  // job id, little-endian
  EXPECT_EQ((*r)[7], 0x01);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 8)), "faxsrv");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 72)), "smith");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 136)), "Letter");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 396)), "5550100");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 444)), "brivon-fax");
  EXPECT_EQ(decode_job_header(*r).value(), h);
}

TEST(JobHeader, NamesThatDoNotFitAreRefusedTitlesCutWhole) {
  // The server field spans 64 bytes, 8 to 72, so 64 characters leave no room for the closing zero.
  JobHeader h{1, std::string(64, 's'), "smith", "", "", ""};
  EXPECT_FALSE(encode_job_header(h)) << "a cut server name would name another server";
  h.server = "faxsrv";
  // Same limit for the number: 48 digits fill the field from 396 to 444.
  h.fax_number = std::string(48, '5');
  EXPECT_FALSE(encode_job_header(h));
  h.fax_number.clear();
  // An empty user is refused too, as the host must know whose job it is.
  h.user.clear();
  EXPECT_FALSE(encode_job_header(h));
  h.user = "smith";
  std::string title;
  for (int i = 0; i < 200; ++i) title += "\xc3\xa9";  // 400 bytes of "é"
  h.title = title;
  auto r = encode_job_header(h);
  ASSERT_TRUE(r);
  const std::string got = decode_job_header(*r).value().title;
  // The title field has 260 bytes, 259 without the closing zero. Each character takes two, so a
  // cut at 259 would split one, and 258 remain.
  EXPECT_EQ(got, title.substr(0, 258)) << "129 whole characters";
}

TEST(JobHeader, DamagedMessagesAreRefused) {
  auto good = *encode_job_header({1, "faxsrv", "smith", "t", "", ""});
  std::vector<u8> wrong_type(good.begin(), good.end());
  wrong_type[0] = 'D';
  std::vector<u8> unterminated(good.begin(), good.end());
  // Fills the whole title field, leaving no zero to end it.
  for (size_t i = 136; i < 396; ++i) unterminated[i] = 'x';
  std::vector<u8> no_user(good.begin(), good.end());
  no_user[72] = 0;
  // The first entry is one byte short; the others have the full length and one damaged field each.
  for (const auto& bad : {std::vector<u8>(good.begin(), good.end() - 1), wrong_type, unterminated, no_user})
    EXPECT_FALSE(decode_job_header(bad));
}

TEST(CupsOptions, ValuesAsCupsWritesThem) {
  struct Row {
    const char* options;
    const char* value;
  } rows[] = {
      {"fax-number=5550100", "5550100"},
      {"job-uuid=urn:x fax-number=5550100 number-up=1", "5550100"},
      {"fax-number='555 0100'", "555 0100"},
      {"fax-number=\"555 0100\" a=b", "555 0100"},
      {"fax-number=555\\ 0100", "555 0100"},
      {"fax-numbers=1 xfax-number=2", ""},
      {"fax-number", ""},
      {"", ""},
  };
  // The name must match as a whole, so fax-numbers and xfax-number do not count, and a name
  // without a value gives an empty string.
  for (const Row& r : rows) EXPECT_EQ(cups_option_value(r.options, "fax-number"), r.value) << r.options;
}

}  // namespace
}  // namespace brivon::capture
