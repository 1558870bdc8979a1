// Remote files: upload and download in chunks, names, and who may use them.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "emulator_test_support.h"

namespace brivon::emulator::testing {
namespace {

// Drives uploads and downloads through raw faxbios records and checks the content, the names the
// server accepts and whose account a request acts for. The set-up logs on as administrator on the
// system connection and opens a session on the faxbios one, and the helpers share that session. An
// upload is an open, writes in chunks and a close, and one left unclosed leaves no file; a
// download reads until a chunk comes back empty.
class FilesTest : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    sys = system();
    ASSERT_EQ(logon(*sys, "admin", kAdminPassword, &uid), 0u);
    // File requests on this connection are allowed by the logon made on the system connection, so
    // sys has to stay open for as long as fb is used.
    fb = faxbios();
    session = open_session(*fb);
    ASSERT_NE(session, 0);
  }

  // FB_FILE_OPEN (108): +8 acting user, +12 path char[80], reply +92 handle, +96 mode.
  u16 open_file(std::string& name, u32 mode, u32* handle, u32 user) {
    Bytes r = fb_record(108, 0xE000, session);
    le32(r, 8, user);
    put_str(r, 12, name);
    le32(r, 96, mode);
    // 140 is returned here for a failed exchange, so that a lost connection fails a status check
    // instead of passing as 0.
    if (!exchange(*fb, r)) return 140;
    // The reply carries the name the server settled on, which matters when the caller passed an
    // empty one.
    name = str_at(r, 12, 80);
    *handle = rd32(r, 92);
    return rd16(r, 4);
  }
  u16 open_file(std::string& name, u32 mode, u32* handle) { return open_file(name, mode, handle, uid); }

  // FB_FILE_WRITE (32): +8 user, +12 handle, +20 count; then the transfer block.
  u16 write_chunk(u32 handle, const Bytes& data, u32 user) {
    Bytes r = fb_record(32, 0xE004, session);
    le32(r, 8, user);
    le32(r, 12, handle);
    le16(r, 20, u16(data.size()));
    Bytes block = transfer_block(data);
    if (!fb->write_all(r) || !fb->write_all(block) || !fb->read_all(r)) return 140;
    return rd16(r, 4);
  }
  // FB_FILE_READ (32): +20 wanted; reply +22 delivered; then always a block of wanted + 4 bytes.
  u16 read_chunk(u32 handle, u16 wanted, Bytes& data, u32 user) {
    Bytes r = fb_record(32, 0xE003, session);
    le32(r, 8, user);
    le32(r, 12, handle);
    le16(r, 20, wanted);
    Bytes block(wanted + 4u);
    if (!fb->write_all(r) || !fb->read_all(r) || !fb->read_all(block)) return 140;
    EXPECT_EQ(rd16(block, 0), wanted + 4u);
    EXPECT_EQ(rd16(block, wanted + 2u), wanted + 4u);
    const u16 got = rd16(r, 22);
    EXPECT_LE(got, wanted);
    // The data starts after the leading length word. The count is capped at wanted, so a wrong
    // count fails the check above without running past the block.
    data.assign(block.begin() + 2, block.begin() + 2 + std::min<u16>(got, wanted));
    return rd16(r, 4);
  }
  // FB_FILE_CLOSE (24): +8 user, +12 handle.
  u16 close_file(u32 handle, u32 user) {
    Bytes r = fb_record(24, 0xE001, session);
    le32(r, 8, user);
    le32(r, 12, handle);
    if (!exchange(*fb, r)) return 140;
    return rd16(r, 4);
  }

  void upload(std::string& name, const Bytes& content) {
    u32 h = 0;
    ASSERT_EQ(open_file(name, 257, &h), 0u);
    ASSERT_NE(h, 0u);
    // Empty content writes no chunk, so open and close alone must make an empty file; 4097 bytes
    // go as chunks of 4096 and 1.
    for (size_t at = 0; at < content.size(); at += 4096) {
      const Bytes chunk(content.begin() + at, content.begin() + std::min(content.size(), at + 4096));
      ASSERT_EQ(write_chunk(h, chunk, uid), 0u);
    }
    ASSERT_EQ(close_file(h, uid), 0u);
  }
  Bytes download(std::string name, u16 chunk) {
    u32 h = 0;
    EXPECT_EQ(open_file(name, 0, &h), 0u);
    Bytes all, part;
    // An empty chunk marks the end of the file. The bound keeps a server that never sends one from
    // hanging the test.
    for (int guard = 0; guard < 10000; ++guard) {
      EXPECT_EQ(read_chunk(h, chunk, part, uid), 0u);
      if (part.empty()) break;
      all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(close_file(h, uid), 0u);
    return all;
  }

  static Bytes pattern(size_t n) {
    Bytes b(n);
    // The i / 251 term keeps the bytes from repeating every 256, so a chunk that is repeated or
    // swapped shows: byte 0 is 0, but byte 4096 is 28672 + 16, which is 16 as a u8.
    for (size_t i = 0; i < n; ++i) b[i] = u8(i * 7 + i / 251);
    return b;
  }

  std::unique_ptr<platform::Channel> sys;
  std::unique_ptr<platform::Channel> fb;
  u32 uid = 0;
  u16 session = 0;
};

TEST_F(FilesTest, WrittenFileReadsBackInChunks) {
  // Sizes on both sides of the 4096-byte chunk; 3 * 4096 + 5 ends in a chunk of 5. Reading by 1000
  // as well makes reads end where no write did.
  for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(3 * 4096 + 5)}) {
    SCOPED_TRACE(size);
    const Bytes content = pattern(size);
    std::string name;  // the server chooses
    upload(name, content);
    EXPECT_TRUE(name.starts_with("C:\\BRIVON\\DATA\\QUEUE\\")) << name;
    EXPECT_EQ(download(name, 4096), content);
    EXPECT_EQ(download(name, 1000), content);
  }
}

TEST_F(FilesTest, ServerChosenNamesAreUnique) {
  std::string a, b;
  upload(a, pattern(10));
  upload(b, pattern(20));
  EXPECT_NE(a, b);
  EXPECT_EQ(download(a, 4096), pattern(10));
}

TEST_F(FilesTest, NamedFilesLiveBelowTheDataPathAndMatchIgnoringCase) {
  std::string name = "C:\\BRIVON\\DATA\\LOGO\\SMITH.lgo";
  upload(name, pattern(100));
  EXPECT_EQ(name, "C:\\BRIVON\\DATA\\LOGO\\SMITH.lgo");
  EXPECT_EQ(download("c:/brivon/data/logo/smith.LGO", 4096), pattern(100));
  EXPECT_EQ(download("LOGO\\Smith.lgo", 4096), pattern(100)) << "relative names start at the data path";
  EXPECT_TRUE(std::filesystem::is_regular_file(server->file_area() + "/DATA/LOGO/SMITH.lgo"));
  // Written again: replaced whole.
  upload(name, pattern(3));
  EXPECT_EQ(download(name, 4096), pattern(3));
}

TEST_F(FilesTest, AnUnclosedUploadLeavesNothing) {
  std::string name = "partial.dat";
  u32 h = 0;
  ASSERT_EQ(open_file(name, 257, &h), 0u);
  ASSERT_EQ(write_chunk(h, pattern(50), uid), 0u);
  fb.reset();  // connection gone before FB_FILE_CLOSE
  fb = faxbios();
  session = open_session(*fb);
  std::string again = "partial.dat";
  EXPECT_EQ(open_file(again, 0, &h), 2u);
}

TEST_F(FilesTest, NamesOutsideTheFileAreaAreRefused) {
  // A real file lies behind the link made below, so following it would give status 0 and not just
  // a missing file.
  std::filesystem::create_directories(dir / "outside");
  std::ofstream(dir / "outside/secret.txt") << "secret";
  ::symlink((dir / "outside").c_str(), (server->file_area() + "/DATA/link").c_str());
  const char* names[] = {
      "..\\..\\outside\\secret.txt",
      "C:\\BRIVON\\..\\..\\outside\\secret.txt",
      "C:\\BRIVON\\DATA\\..\\..\\x",
      "DATA\\.\\x",
      "....\\x",
      "D:\\x",
      "C:x",
      "\\\\server\\share\\x",
      "\\etc\\passwd",
      "/etc/passwd",
      "a\\\\b",
      "name.",
      "what?",
      "a:stream",
      "tab\there",
      "C:\\BRIVON\\DATA\\",
      "C:\\BRIVON",
      "link\\secret.txt",  // symbolic links are never followed
  };
  for (const char* n : names) {
    SCOPED_TRACE(n);
    u32 h = 99;
    std::string name = n;
    const u16 read_status = open_file(name, 0, &h);
    // A read may be refused as a bad name (8) or as a missing file (2). A write must give 8,
    // because a missing file is no reason to refuse a new one.
    EXPECT_TRUE(read_status == 8 || read_status == 2) << read_status;
    EXPECT_EQ(h, 0u);
    name = n;
    const u16 write_status = open_file(name, 257, &h);
    EXPECT_EQ(write_status, 8u);
    EXPECT_EQ(h, 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "outside/x"));
}

TEST_F(FilesTest, BadModesAndHandles) {
  std::string name = "a.dat";
  u32 h = 0;
  EXPECT_EQ(open_file(name, 1, &h), 8u);
  EXPECT_EQ(close_file(12345, uid), 6u);
  Bytes data;
  EXPECT_EQ(read_chunk(12345, 100, data, uid), 6u);
  EXPECT_TRUE(data.empty());
  ASSERT_EQ(open_file(name, 257, &h), 0u);
  EXPECT_EQ(read_chunk(h, 100, data, uid), 6u) << "a file open for writing is not read";
  // The count at +20 must match the block.
  Bytes r = fb_record(32, 0xE004, session);
  le32(r, 8, uid);
  le32(r, 12, h);
  // Claims 9 bytes while the block holds 4. The write gets 8 and adds nothing, so the file is
  // empty after the close.
  le16(r, 20, 9);
  ASSERT_TRUE(fb->write_all(r));
  ASSERT_TRUE(fb->write_all(transfer_block(pattern(4))));
  ASSERT_TRUE(fb->read_all(r));
  EXPECT_EQ(rd16(r, 4), 8u);
  EXPECT_EQ(close_file(h, 0), 0u) << "close may leave the user id 0";
  EXPECT_EQ(download("a.dat", 4096), Bytes{});
}

// The user id at +8 only narrows the caller's own logon: an administrator may name another
// account (and gets that account's access), nobody else.
TEST_F(FilesTest, TheUserIdOfARequestOnlyNarrowsTheCallersLogon) {
  auto smith = server->add_account({.user = "smith", .password = "smith-pw", .rights = 1});
  ASSERT_TRUE(smith.ok());
  std::string name = "owned.dat";
  u32 h = 0;
  EXPECT_EQ(open_file(name, 257, &h, 77), 2u) << "no such account";
  ASSERT_EQ(open_file(name, 257, &h, 0), 0u) << "0 is the caller's own account";
  EXPECT_EQ(write_chunk(h, pattern(5), *smith), 5u) << "the handle is the administrator's, not smith's";
  EXPECT_EQ(close_file(h, *smith), 5u);
  EXPECT_EQ(write_chunk(h, pattern(5), uid), 0u);
  EXPECT_EQ(close_file(h, uid), 0u);
  // The opens above put the server's reply into name, so it is set again.
  name = "owned.dat";
  EXPECT_EQ(open_file(name, 0, &h, *smith), 5u) << "named as smith, the administrator reads as smith";

  // Once the administrator's logon has ended, its connection acts for nobody.
  ASSERT_EQ(open_file(name, 0, &h), 0u);
  Bytes data;
  ASSERT_EQ(read_chunk(h, 2, data, uid), 0u);
  // A failed logon on the system connection also ends the one before it. The handle is still open,
  // but the next read gets 3, for no logon, where the read before it gave 0.
  ASSERT_NE(logon(*sys, "admin", "wrong"), 0u);
  EXPECT_EQ(read_chunk(h, 10, data, uid), 3u);
}

}  // namespace
}  // namespace brivon::emulator::testing
