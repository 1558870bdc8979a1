// Whole-file copies to and from the server in chunks of at most 4,096 bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "brivon/link/link.h"
#include "brivon/link/testing/fake_channel.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/records/link.h"
#include "temp_dir.h"

namespace brivon::link {
namespace {

using testing::FakeTransport;
using testing::ScriptedPeer;
using testing::Wire;
using testing::TempDir;
using testing::pattern;
using testing::read_file;
using testing::write_file;
using Sizes = std::vector<size_t>;

// What a failed copy reported: its kind and status.
std::pair<LinkFailure, u32> failure(const LinkStatus& s) {
  if (s) return {LinkFailure::Cancelled, ~0u};  // no failure at all: matches no expectation
  // The pair leaves out the error's detail text, so a test that cares about it reads the
  // LinkStatus itself, as the uncreatable-path test does.
  return {s.error().kind, s.error().status};
}
using F = std::pair<LinkFailure, u32>;

class RemoteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(link.set_server_name("fax1").ok());
    ASSERT_TRUE(link.connect());
    link.set_user_id(42);
    // Connecting already sends faxbios requests of its own. Clearing the record here lets
    // nothing_asked() start out true and keeps the counts to what the copy under test sent.
    server.clear_record();
  }
  size_t count(u32 id) const { return server.count(Wire::Faxbios, id); }
  bool nothing_asked() const { return server.requests(Wire::Faxbios).empty(); }
  // Data bytes of each FB_FILE_WRITE.
  Sizes write_sizes() const {
    Sizes out;
    // Four bytes of each block are not file data, so a full 4,096-byte chunk travels as a
    // 4,100-byte block. A refused write is listed too, because this looks at what was sent and not
    // at the answer.
    for (const auto* e : server.of(Wire::Faxbios, FB_FILE_WRITE)) out.push_back(e->block.size() - 4);
    return out;
  }
  // Bytes each FB_FILE_READ reply says it delivered.
  Sizes read_sizes() const {
    Sizes out;
    // The count comes from the reply, not the request, so the read that finds the end of the file
    // shows up as a 0.
    for (const auto* e : server.of(Wire::Faxbios, FB_FILE_READ)) out.push_back(get(e->reply, FileTransferRec::delivered));
    return out;
  }
  // Offset 8 of every file open, read, write and close.
  std::vector<u32> acting_users() const {
    std::vector<u32> out;
    for (const auto& e : server.requests(Wire::Faxbios))
      if (e.id == FB_FILE_OPEN || e.id == FB_FILE_READ || e.id == FB_FILE_WRITE || e.id == FB_FILE_CLOSE)
        out.push_back(get(e.record, kFbActingUser));
    return out;
  }

  // Order matters: the server and the link are both built on the transport, so it must be
  // constructed before them and destroyed after them.
  FakeTransport transport;
  ScriptedPeer server{transport};
  Link link{transport};
  TempDir dir;
};

struct PutRow {
  const char* name;
  size_t bytes;
  Sizes chunks;
};
void PrintTo(const PutRow& row, std::ostream* os) { *os << row.name; }
// An empty file sends no write at all, yet it is still opened and closed. A full last chunk is not
// followed by an empty one. The last row splits as 4,096 + 4,096 + 100 = 8,292.
const PutRow kPutRows[] = {
    {"Empty", 0, {}},
    {"OneByte", 1, {1}},
    {"ExactlyOneChunk", 4096, {4096}},
    {"TwoChunksAndABit", 8292, {4096, 4096, 100}},
};

class PutServerFile : public RemoteFileTest, public ::testing::WithParamInterface<PutRow> {};

TEST_P(PutServerFile, CopiesInChunksAndTakesTheServersName) {
  const auto content = pattern(GetParam().bytes);
  write_file(dir / "doc.tif", content);
  std::string name;  // empty: the server names it
  ASSERT_TRUE(link.put_server_file(dir / "doc.tif", name));
  // The name is passed in and out: the caller's empty string comes back holding the name under
  // which the server stored the file.
  EXPECT_EQ(name, "QUEUE\\F0001.TMP");
  EXPECT_EQ(server.files[name], content);
  EXPECT_EQ(write_sizes(), GetParam().chunks);
  EXPECT_EQ(count(FB_FILE_CLOSE), 1u);
  // Open, every chunk and close name the acting user.
  EXPECT_EQ(acting_users(), std::vector<u32>(GetParam().chunks.size() + 2, 42));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PutServerFile, ::testing::ValuesIn(kPutRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteFileTest, PutFailures) {
  write_file(dir / "doc.tif", pattern(9000));
  std::string name = "QUEUE\\A.TIF";

  // The local file is tried before the server is asked for anything, so a wrong path costs no
  // request and leaves nothing to close.
  EXPECT_EQ(failure(link.put_server_file(dir / "missing", name)), F(LinkFailure::LocalFile, 0));
  EXPECT_TRUE(nothing_asked());

  std::string long_name(80, 'N');  // one more than the wire field holds
  EXPECT_EQ(failure(link.put_server_file(dir / "doc.tif", long_name)), F(LinkFailure::Invalid, 0));
  // A refused name is handed back as it was, neither cut to fit nor emptied.
  EXPECT_EQ(long_name, std::string(80, 'N'));
  EXPECT_TRUE(nothing_asked());

  // When the open itself is refused there is no server file, so neither a write nor a close may
  // follow.
  server.on(Wire::Faxbios, FB_FILE_OPEN, [](std::span<u8>) { return 4u; });
  EXPECT_EQ(failure(link.put_server_file(dir / "doc.tif", name)), F(LinkFailure::ServerStatus, 4));
  EXPECT_EQ(count(FB_FILE_WRITE), 0u);
  EXPECT_EQ(count(FB_FILE_CLOSE), 0u);
}

TEST_F(RemoteFileTest, PutStopsAtARefusedChunkAndStillCloses) {
  write_file(dir / "doc.tif", pattern(9000));
  std::string name = "QUEUE\\A.TIF";
  // Status 6 answers the second write. The 9,000 bytes would need chunks of 4,096, 4,096 and 808;
  // the refused one still counts as sent, and the 808 bytes never go out. The open file must be
  // closed all the same, and the write's status must be what the caller gets.
  server.refuse(Wire::Faxbios, FB_FILE_WRITE, 6, 2);
  EXPECT_EQ(failure(link.put_server_file(dir / "doc.tif", name)), F(LinkFailure::ServerStatus, 6));
  EXPECT_EQ(write_sizes(), (Sizes{4096, 4096}));
  EXPECT_EQ(count(FB_FILE_CLOSE), 1u);
}

TEST_F(RemoteFileTest, PutFailsWhenTheServerCannotCloseTheFile) {
  write_file(dir / "doc.tif", pattern(10));
  std::string name = "QUEUE\\A.TIF";
  // The data has all been taken by now, but a copy counts as done only once the close succeeds, so
  // its status becomes the result.
  server.on(Wire::Faxbios, FB_FILE_CLOSE, [](std::span<u8>) { return 8u; });
  EXPECT_EQ(failure(link.put_server_file(dir / "doc.tif", name)), F(LinkFailure::ServerStatus, 8));
}

TEST_F(RemoteFileTest, PutOfAFolderIsAReadFailure) {
  std::string name = "QUEUE\\A.TIF";
  // On Linux a folder can be opened for reading and fails only when it is read. A successful local
  // open therefore proves nothing, and the read error must not pass for an empty file.
  EXPECT_EQ(failure(link.put_server_file(dir.path(), name)), F(LinkFailure::LocalFile, 0));
}

TEST_F(RemoteFileTest, PutOverABrokenConnectionIsBroken) {
  write_file(dir / "doc.tif", pattern(9000));
  std::string name = "QUEUE\\A.TIF";
  // 200 bytes is far less than the first 4,096-byte chunk, so the connection goes with most of the
  // file unsent.
  transport.channel("\\\\fax1\\pipe\\faxbios.pip")->drop_after_written(200);
  EXPECT_EQ(failure(link.put_server_file(dir / "doc.tif", name)), F(LinkFailure::Broken, kFbPipeFailure));
}

struct GetRow {
  const char* name;
  size_t bytes;
  size_t server_chunk;
  Sizes reads;
};
void PrintTo(const GetRow& row, std::ostream* os) { *os << row.name; }
// The copy ends on a reply of 0 bytes and not on a short one. With a server limit of 1,000, a
// 2,500-byte file arrives as 1,000, 1,000 and 500, and a fourth read finds the end. Stopping at
// the first reply below 4,096 would keep just 1,000 bytes.
const GetRow kGetRows[] = {
    {"Empty", 0, 4096, {0}},
    {"ExactlyOneChunk", 4096, 4096, {4096, 0}},
    {"ThreeChunks", 10000, 4096, {4096, 4096, 1808, 0}},
    {"ServerSendsLess", 2500, 1000, {1000, 1000, 500, 0}},
};

class GetServerFile : public RemoteFileTest, public ::testing::WithParamInterface<GetRow> {};

TEST_P(GetServerFile, CopiesUntilTheServerDeliversNothing) {
  server.files["FAX\\IN\\R1.TIF"] = pattern(GetParam().bytes);
  server.max_read_chunk = GetParam().server_chunk;
  // 20,000 bytes is longer than the content of any row, so an old tail left behind would show in
  // the comparison.
  write_file(dir / "old.tif", pattern(20000));  // replaced, not overwritten in place
  ASSERT_TRUE(link.get_server_file("FAX\\IN\\R1.TIF", dir / "old.tif"));
  EXPECT_EQ(read_file(dir / "old.tif"), pattern(GetParam().bytes));
  EXPECT_EQ(read_sizes(), GetParam().reads);
  EXPECT_EQ(count(FB_FILE_CLOSE), 1u);
  EXPECT_EQ(acting_users(), std::vector<u32>(GetParam().reads.size() + 2, 42));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GetServerFile, ::testing::ValuesIn(kGetRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteFileTest, GetOfAMissingServerFileRemovesTheLocalFile) {
  EXPECT_EQ(failure(link.get_server_file("NOPE.TIF", dir / "x.tif")), F(LinkFailure::ServerStatus, 2));
  // The local file is created before the server is asked, so after a refused open it has to be
  // taken away again or an empty file would remain.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.tif"));
  EXPECT_EQ(count(FB_FILE_READ), 0u);
}

TEST_F(RemoteFileTest, GetOfAMissingServerFileLeavesATargetThatIsNoPlainFile) {
  // A pipe as the target: the test holds its reading end so the link's open does not block.
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without O_NONBLOCK this open would wait for a writer, and the writer is the call further down
  // in this same thread.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(link.get_server_file("NOPE.TIF", fifo));
  // The clean-up after a refused open is for plain files. Removing whatever stands at the target
  // path would delete a pipe or a device the caller owns.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  ::close(reader);
}

TEST_F(RemoteFileTest, GetStopsAtARefusedReadAndKeepsThePartialFile) {
  server.files["R.TIF"] = pattern(10000);
  // The first read delivers 4,096 bytes and the second gets status 12. Unlike after a refused
  // open, the local file stays with what had arrived.
  server.refuse(Wire::Faxbios, FB_FILE_READ, 12, 2);
  EXPECT_EQ(failure(link.get_server_file("R.TIF", dir / "x.tif")), F(LinkFailure::ServerStatus, 12));
  EXPECT_EQ(read_file(dir / "x.tif").size(), 4096u);
  EXPECT_EQ(count(FB_FILE_CLOSE), 1u);
}

TEST_F(RemoteFileTest, GetRefusesADeliveredCountPastTheChunk) {
  server.files["R.TIF"] = pattern(10);
  // The server's file has 10 bytes, but the reply is altered to claim 4,097, one more than a chunk
  // can hold. The count has to be checked before it is used as a length, and nothing of that reply
  // may be written.
  server.on_reply = [](testing::Exchange& e) {
    if (e.id == FB_FILE_READ) put(e.reply, FileTransferRec::delivered, u16(4097));
  };
  EXPECT_EQ(failure(link.get_server_file("R.TIF", dir / "x.tif")), F(LinkFailure::Broken, kFbPipeFailure));
  EXPECT_TRUE(read_file(dir / "x.tif").empty());
}

TEST_F(RemoteFileTest, GetFailsWhenTheLocalWriteFails) {
  server.files["R.TIF"] = pattern(100);
  // Every write to this device fails with "no space left".
  EXPECT_EQ(failure(link.get_server_file("R.TIF", "/dev/full")), F(LinkFailure::LocalFile, 0));
  // A local failure in the middle of the copy still has to release the file that is open on the
  // server.
  EXPECT_EQ(count(FB_FILE_CLOSE), 1u);
}

TEST_F(RemoteFileTest, GetNamesTheLocalPathWhenItCannotBeCreated) {
  server.files["R.TIF"] = pattern(100);
  const std::string path = dir / "no/such/folder.tif";
  const LinkStatus r = link.get_server_file("R.TIF", path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LinkFailure::LocalFile);
  EXPECT_EQ(r.error().detail, path);
  // Since the local file comes first, a path that cannot be created is found before the server has
  // opened anything.
  EXPECT_TRUE(nothing_asked());
}

TEST_F(RemoteFileTest, GetRefusesANameTooLongForTheWireField) {
  // The server does have a file under this 80-character name, so the failure can come from nothing
  // but the link's own length check. That check runs before the local file is created, as the
  // missing x.tif shows.
  server.files[std::string(80, 'R')] = pattern(100);
  EXPECT_EQ(failure(link.get_server_file(std::string(80, 'R'), dir / "x.tif")), F(LinkFailure::Invalid, 0));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.tif"));
  EXPECT_TRUE(nothing_asked());
}

}  // namespace
}  // namespace brivon::link
