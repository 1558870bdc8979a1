// The capture record against bytes typed in from its layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brivon/records/capture.h"

namespace brivon::capture {
namespace {

// Builds the message from literal offsets instead of the layout constants, so a wrong constant
// shows up as a mismatch. A 256-byte path or a 260-byte document fills its field and leaves no
// NUL; a longer document would write past the vector.
std::vector<u8> golden(std::string_view path, std::string_view document) {
  std::vector<u8> bytes(516, 0);
  for (size_t i = 0; i < path.size(); ++i) bytes[0 + i] = u8(path[i]);  // spool path at 0
  for (size_t i = 0; i < document.size(); ++i) bytes[256 + i] = u8(document[i]);  // document at 256
  return bytes;
}

TEST(CaptureRecord, EncodesPathAtZeroAndDocumentAt256InWindows1252) {
  // The two UTF-8 bytes c3 a9 must become the single byte e9, while the path is plain ASCII and
  // goes through unchanged.
  auto r = encode_capture_record({"/var/spool/brivon/u0/faxAb12", "Caf\xc3\xa9 menu"});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(std::vector<u8>(r->begin(), r->end()), golden("/var/spool/brivon/u0/faxAb12", "Caf\xe9 menu"));
}

TEST(CaptureRecord, DecodesWhatTheLayoutSays) {
  auto job = decode_capture_record(golden("/s/fax1", "Letter \xe9"));
  ASSERT_TRUE(job) << job.error().text();
  EXPECT_EQ(*job, (CapturedJob{"/s/fax1", "Letter \xc3\xa9"}));
  // An empty document name is allowed.
  auto bare = decode_capture_record(golden("/s/fax2", ""));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->document, "");
}

TEST(CaptureRecord, LimitsAreWidthMinusOne) {
  const std::string path255(255, 'p');
  // 255 bytes is the longest path that leaves room for the NUL in 256. The 300-byte name is over
  // its limit too, but is expected to be shortened, not refused.
  auto fits = encode_capture_record({path255, std::string(300, 'd')});
  ASSERT_TRUE(fits);
  EXPECT_EQ((*fits)[254], 'p');
  EXPECT_EQ((*fits)[255], 0);  // the path's terminator
  EXPECT_EQ((*fits)[256 + 258], 'd');
  EXPECT_EQ((*fits)[256 + 259], 0);  // the name is cut to 259 and still terminated
  auto back = decode_capture_record(*fits);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->path, path255);
  EXPECT_EQ(back->document, std::string(259, 'd'));
}

TEST(CaptureRecord, RefusesPathsItCannotCarry) {
  // The path with a NUL is built with an explicit length of 6, since a plain literal would stop at
  // the NUL and be accepted as "/s/a".
  struct Row {
    std::string path;
    int code;
  } rows[] = {
      {"", kErrCapturePathEmpty},
      {std::string(256, 'p'), kErrCapturePathTooLong},
      {std::string("/s/a\0b", 6), kErrCapturePathHasNul},
  };
  for (const Row& row : rows) {
    auto r = encode_capture_record({row.path, "doc"});
    ASSERT_FALSE(r) << row.path.size();
    EXPECT_EQ(r.error().code, row.code) << row.path.size();
  }
}

TEST(CaptureRecord, RefusesDamagedMessages) {
  const std::vector<u8> good = golden("/s/fax1", "doc");
  struct Mutation {
    const char* name;
    std::vector<u8> bytes;
    int code;
  };
  std::vector<u8> longer = good;
  longer.push_back(0);
  // Sizes 515, 517 and 0 surround the one valid size, 516. In the rows without a NUL the size is
  // right, so they get past the size check and reach the terminator check; the empty path is
  // terminated and fails only at the last check.
  const Mutation rows[] = {
      {"short", std::vector<u8>(good.begin(), good.begin() + 515), kErrCaptureRecordSize},
      {"long", longer, kErrCaptureRecordSize},
      {"empty message", {}, kErrCaptureRecordSize},
      {"path without NUL", golden(std::string(256, 'x'), "doc"), kErrCaptureUnterminated},
      {"name without NUL", golden("/s/fax1", std::string(260, 'x')), kErrCaptureUnterminated},
      {"empty path", golden("", "doc"), kErrCapturePathEmpty},
  };
  for (const Mutation& m : rows) {
    auto r = decode_capture_record(m.bytes);
    ASSERT_FALSE(r) << m.name;
    EXPECT_EQ(r.error().code, m.code) << m.name;
  }
}

}  // namespace
}  // namespace brivon::capture
