// A connection's request loop fed arbitrary bytes: the first byte picks the channel (even: system,
// odd: faxbios), the rest is what the client sends. Framing errors must end the loop cleanly.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core.h"
#include "protocol/serve.h"
#include "state/store.h"

namespace {

using namespace brivon;

// Session ids are the server's choice, so an input names "the session opened last on this
// connection" as 0xFFFF in a faxbios header; every other value goes through as it is.
class BytesChannel final : public platform::Channel {
 public:
  BytesChannel(std::span<const u8> in, const emulator::Connection* faxbios) : in_(in), faxbios_(faxbios) {}
  bool write_all(std::span<const u8>) override { return true; }
  bool read_all(std::span<u8> bytes) override {
    if (bytes.size() > in_.size() - at_) return false;
    std::copy(in_.begin() + at_, in_.begin() + at_ + bytes.size(), bytes.begin());
    at_ += bytes.size();
    if (faxbios_ && bytes.size() == link::fb_header::kBody && get_u16le(bytes, 6) == 0xFFFF &&
        !faxbios_->sessions.empty())
      put_u16le(bytes, 6, *faxbios_->sessions.rbegin());
    return true;
  }
  void close() override {}

 private:
  std::span<const u8> in_;
  const emulator::Connection* faxbios_;
  size_t at_ = 0;
};

// A link id no connection of the fuzzer is given, so closing one never ends this logon.
constexpr u64 kAdminLink = u64(1) << 62;

std::string& data_root() {
  static std::string dir;
  return dir;
}

void remove_data_root() {
  std::error_code ec;
  std::filesystem::remove_all(data_root(), ec);
}

// A server whose administrator (user id 1) is logged on elsewhere, so the file messages are reached,
// and the faxbios connections belong to that logon, so the directory, folder and job messages are
// too. The clock is manual: submitted jobs start on a line at once.
emulator::Core& core() {
  static std::unique_ptr<emulator::Core> c = [] {
    // Every input writes files (and flushes them); in memory that costs little.
    std::string dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/bvf-XXXXXX" : "/tmp/bvf-XXXXXX";
    if (!::mkdtemp(dir.data())) abort();
    data_root() = dir;
    std::atexit(remove_data_root);
    const auto cost = emulator::state::resolve_cost(emulator::PasswordHashing::FastForTests, {});
    auto store = emulator::state::Store::open(dir + "/d", std::string("fuzz-pw"), cost);
    if (!store) abort();
    emulator::state::FileArea files((*store)->files_dir(), (*store)->uploads_dir());
    if (!files.prepare()) abort();
    emulator::CoreOptions options;
    options.lines.fax_number = "5550100";
    options.lines.station_id = "5550100";
    options.manual_clock_ms = 825638400000LL;
    options.password_cost = cost;
    auto made = std::make_unique<emulator::Core>(std::move(*store), std::move(files), [](std::string_view) {},
                                                 std::move(options));
    std::lock_guard lock(made->mu);
    if (!made->load_tables()) abort();
    made->bind_user(1);
    made->set_link_user(kAdminLink, 1);
    return made;
  }();
  return *c;
}

// What one input stored goes again, so inputs stay independent and the state does not grow.
void forget_stored(emulator::Core& c) {
  std::lock_guard lock(c.mu);
  std::vector<u16> jobs, faxes;
  for (const auto& [id, job] : c.jobs().jobs()) jobs.push_back(id);
  for (const auto& [id, fax] : c.received().faxes()) faxes.push_back(id);
  for (u16 id : jobs) {
    c.file_index().remove_job(*c.jobs().find(id));
    c.lines().forget_job(id);
    (void)c.jobs().remove(id);
  }
  for (u16 id : faxes) {
    c.file_index().remove_fax(*c.received().find(id));
    (void)c.received().remove(id);
  }
  for (const auto& name : c.directories().files().list()) {
    (void)c.directories().files().remove_file(name);
    c.directories().forget(name.substr(0, name.rfind('.')));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool faxbios = data[0] & 1;
  {
    emulator::Connection conn(core(), faxbios ? link::Channel::Faxbios : link::Channel::System);
    if (faxbios) conn.link = kAdminLink;
    BytesChannel ch(std::span(data + 1, size - 1), faxbios ? &conn : nullptr);
    emulator::serve_connection(ch, conn);
  }
  forget_stored(core());
  return 0;
}
