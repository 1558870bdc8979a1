// A raw client for the directory, folder and job tests: a logged-on system connection and the
// faxbios connection its process opened after it, with requests typed in from the layout tables
// (offsets as numbers, never the emulator's or the client link's record code).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "emulator_test_support.h"

namespace brivon::emulator::testing {

inline constexpr unsigned kClockStart = 825638400;  // 1996-03-01 00:00:00, local epoch seconds

struct Client {
  std::unique_ptr<platform::Channel> sys;
  std::unique_ptr<platform::Channel> fb;
  u32 uid = 0;
  u16 session = 0;

  // A faxbios record of this session, filled by the caller.
  Bytes record(u16 size, u16 id) const { return fb_record(size, id, session); }
  // Sends it and returns the reply status (140 when the channel failed).
  u16 send(Bytes& r) const { return fb->write_all(r) && fb->read_all(r) ? rd16(r, 4) : 140; }
  u32 send_sys(Bytes& r) const { return sys->write_all(r) && sys->read_all(r) ? rd32(r, 8) : 201; }
};

class ClientTest : public EmulatorTest {
 protected:
  void SetUp() override {
    manual_clock = kClockStart;
    speed = 1;  // nominal line timings: a one-page fax takes 16 s of the clock
    EmulatorTest::SetUp();
    admin = connect("admin", kAdminPassword);
  }

  u32 add_user(const char* name, u32 rights) {
    auto id = server->add_account({.user = name, .full_name = name, .password = "pw", .rights = rights});
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : 0;
  }

  Client connect(const char* user, const char* password = "pw") {
    Client c;
    c.sys = system();
    EXPECT_EQ(logon(*c.sys, user, password, &c.uid), 0u) << user;
    c.fb = faxbios();
    c.session = open_session(*c.fb);
    return c;
  }

  void advance(unsigned seconds) { server->advance_clock(std::chrono::seconds(seconds)); }

  // --- Remote files ---
  // Uploads content under a name the server chooses (FB_FILE_OPEN mode 257 with an empty name).
  static std::string upload(const Client& c, const Bytes& content) {
    Bytes open = c.record(108, 0xE000);
    le32(open, 8, c.uid);
    le32(open, 96, 257);
    if (c.send(open) != 0) return "";
    const u32 handle = rd32(open, 92);
    for (size_t at = 0; at < content.size(); at += 4096) {
      const Bytes chunk(content.begin() + at, content.begin() + std::min(content.size(), at + 4096));
      Bytes w = c.record(32, 0xE004);
      le32(w, 8, c.uid);
      le32(w, 12, handle);
      le16(w, 20, u16(chunk.size()));
      Bytes block = transfer_block(chunk);
      if (!c.fb->write_all(w) || !c.fb->write_all(block) || !c.fb->read_all(w) || rd16(w, 4) != 0) return "";
    }
    Bytes close = c.record(24, 0xE001);
    le32(close, 8, c.uid);
    le32(close, 12, handle);
    if (c.send(close) != 0) return "";
    return str_at(open, 12, 80);
  }
  // Downloads a whole file; the status of the open.
  static u16 download(const Client& c, const std::string& name, Bytes& out) {
    Bytes open = c.record(108, 0xE000);
    le32(open, 8, c.uid);
    put_str(open, 12, name);
    if (const u16 s = c.send(open); s != 0) return s;
    const u32 handle = rd32(open, 92);
    out.clear();
    for (;;) {
      Bytes r = c.record(32, 0xE003);
      le32(r, 8, c.uid);
      le32(r, 12, handle);
      le16(r, 20, 4096);
      Bytes block(4100);
      if (!c.fb->write_all(r) || !c.fb->read_all(r) || !c.fb->read_all(block)) return 140;
      const u16 got = rd16(r, 22);
      if (rd16(r, 4) != 0 || got == 0) break;
      out.insert(out.end(), block.begin() + 2, block.begin() + 2 + got);
    }
    Bytes close = c.record(24, 0xE001);
    le32(close, 8, c.uid);
    le32(close, 12, handle);
    c.send(close);
    return 0;
  }

  // --- Jobs ---
  struct JobPlan {
    std::vector<std::string> numbers;
    Bytes document = text_pages(1);
    u16 type = 2;
    u32 at = 0;
    const char* priority = "1";
    const char* cover = "";
  };
  static Bytes text_pages(int pages) {
    std::string t;
    for (int p = 0; p < pages; ++p) t += p + 1 < pages ? "page text\f" : "page text\n";
    return Bytes(t.begin(), t.end());
  }
  // FB_CREATE_JOB (22): +8 user, reply +12 job id.
  static u16 create_job(const Client& c, u16* status = nullptr, u32 owner = 0) {
    Bytes r = c.record(22, 19);
    le32(r, 8, owner ? owner : c.uid);
    const u16 s = c.send(r);
    if (status) *status = s;
    return rd16(r, 12);
  }
  // FB_ADD_DESTINATION (320): +12 job, person record at 18 (first name +22 -> 40, fax +106 -> 124), +164 kind 4.
  static u16 add_destination(const Client& c, u16 job, const std::string& number, const char* first = "Ann") {
    Bytes r = c.record(320, 20);
    le16(r, 12, job);
    put_str(r, 40, first);
    put_str(r, 124, number);
    le16(r, 164, 4);
    return c.send(r);
  }
  // FB_ADD_FILE (198): +12 job, +14 type, +16 name NUL "~" title, +178 resolution.
  static u16 add_file(const Client& c, u16 job, const std::string& name, u16 type, const char* title = "Letter") {
    Bytes r = c.record(198, 21);
    le16(r, 12, job);
    le16(r, 14, type);
    put_str(r, 16, name);
    put_str(r, 16 + name.size() + 1, std::string("~") + title);
    put_str(r, 96, "cour12.fnt");
    return c.send(r);
  }
  // FB_SET_JOB (358): +12 job, +14 time, +18 priority, +28 cover, +108 computer, +268 subject, +308 sender.
  static u16 set_job(const Client& c, u16 job, u32 at, const char* priority, const char* cover = "") {
    Bytes r = c.record(358, 22);
    le16(r, 12, job);
    le32(r, 14, at);
    put_str(r, 18, priority);
    put_str(r, 28, cover);
    put_str(r, 108, "\\\\WS1");
    put_str(r, 268, "Subject");
    put_str(r, 308, "Sender");
    return c.send(r);
  }
  // FB_SUBMIT_JOB (24): +8 user, +12 job.
  static u16 submit_job(const Client& c, u16 job) {
    Bytes r = c.record(24, 24);
    le32(r, 8, c.uid);
    le16(r, 12, job);
    return c.send(r);
  }
  // The whole sequence; the job id (0 when a step failed).
  static u16 schedule(const Client& c, const JobPlan& plan) {
    const std::string name = upload(c, plan.document);
    const u16 job = create_job(c);
    if (name.empty() || job == 0) return 0;
    for (const auto& n : plan.numbers)
      if (add_destination(c, job, n) != 0) return 0;
    if (add_file(c, job, name, plan.type) != 0 || set_job(c, job, plan.at, plan.priority, plan.cover) != 0 ||
        submit_job(c, job) != 0)
      return 0;
    return job;
  }

  // --- Folders ---
  // FB_OPEN_SEND_FOLDER (25) / FB_OPEN_RECEIVE_FOLDER (32), 24 bytes: +8 filter; reply +12 handle, +14 count.
  static u16 open_folder(const Client& c, bool send, u32 filter, u16* count = nullptr, u16* status = nullptr) {
    Bytes r = c.record(24, send ? 25 : 32);
    le32(r, 8, filter);
    const u16 s = c.send(r);
    if (status) *status = s;
    if (count) *count = rd16(r, 14);
    return rd16(r, 12);
  }
  static void close_folder(const Client& c, bool send, u16 handle) {
    Bytes r = c.record(24, send ? 26 : 33);
    le16(r, 12, handle);
    c.send(r);
  }
  // FB_READ_SEND_EVENT (558): +12 handle, +14 job, +16 destination.
  static Bytes read_send_event(const Client& c, u16 job, u16 destination) {
    const u16 h = open_folder(c, true, 0);
    Bytes r = c.record(558, 29);
    le16(r, 12, h);
    le16(r, 14, job);
    le16(r, 16, destination);
    c.send(r);
    close_folder(c, true, h);
    return r;
  }
  // FB_READ_RECEIVE_EVENT (256): +12 handle, +14 key, +252 mode (0 position, 1 id).
  static Bytes read_receive_event(const Client& c, u16 handle, u16 key, u16 mode) {
    Bytes r = c.record(256, 34);
    le16(r, 12, handle);
    le16(r, 14, key);
    le16(r, 252, mode);
    c.send(r);
    return r;
  }
  // FB_GET_DEVICE_STATUS (332): +12 device + 1.
  static Bytes device_status(const Client& c, u16 device_plus_one) {
    Bytes r = c.record(332, 4);
    le16(r, 12, device_plus_one);
    c.send(r);
    return r;
  }

  Client admin;
};

// The IFD offsets of a little-endian TIFF (empty when it is not one).
inline std::vector<u32> tiff_pages(const Bytes& f) {
  std::vector<u32> ifds;
  if (f.size() < 8 || f[0] != 'I' || f[1] != 'I' || rd16(f, 2) != 42) return ifds;
  for (u32 at = rd32(f, 4); at != 0 && at + 6 <= f.size() && ifds.size() < 100;) {
    ifds.push_back(at);
    const u32 n = rd16(f, at);
    if (at + 2 + 12 * n + 4 > f.size()) break;
    at = rd32(f, at + 2 + 12 * n);
  }
  return ifds;
}

// The value of a SHORT or LONG entry of an IFD (0 when it has none).
inline u32 tiff_value(const Bytes& f, u32 ifd, u16 tag) {
  const u32 n = rd16(f, ifd);
  for (u32 i = 0; i < n; ++i) {
    const u32 e = ifd + 2 + 12 * i;
    if (rd16(f, e) != tag) continue;
    return rd16(f, e + 2) == 3 ? rd16(f, e + 8) : rd32(f, e + 8);
  }
  return 0;
}

}  // namespace brivon::emulator::testing
