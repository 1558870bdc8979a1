// What the At Work tests share: send records laid out by hand as At Work hands them over, and a
// small MG3 document to send.
#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/atwork/mg3_params.h"
#include "brivon/atwork/win16.h"
#include "brivon/imaging/pixkit16.h"
#include <cstdio>

namespace brivon::atwork::testing {

struct SendRequest {
  std::string sender = "Ann Smith";
  std::string subject = "Quarterly figures";
  u32 id1 = 0x11111111, id2 = 0x22222222, id3 = 0x33333333;
  u16 time_kind = 1;
  u16 hour = 0, minute = 0;
  std::vector<std::pair<std::string, u16>> files = {{"doc1.mg3", 1}};  // name, kind
  std::vector<std::string> addresses = {"acme@555 1234"};
};

// Fixed part, the recipient offset, file entries, the schedule record, recipient entries (each
// with a cover page text behind the address), then the sender and subject texts.
inline std::vector<u8> send_record(const SendRequest& s) {
  const size_t n = s.files.size();
  const size_t files_at = 48 + 4 * n;
  const size_t schedule_at = files_at + 28 * n;
  const size_t recipients_at = schedule_at + 36;
  std::vector<u8> r(std::max<size_t>(recipients_at, 48), 0);  // max: tells the compiler the fixed part fits
  put_u32le(r, 12, s.id1);
  put_u32le(r, 16, s.id2);
  put_u32le(r, 24, s.id3);
  put_u16le(r, 28, u16(schedule_at));
  put_u16le(r, 34, u16(s.addresses.size()));
  put_u16le(r, 36, u16(n));
  put_u16le(r, 40, u16(files_at));
  put_u16le(r, 40 + 4 * n, u16(recipients_at));
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(r.data() + files_at + 28 * i + 8, s.files[i].first.c_str(), std::min<size_t>(s.files[i].first.size(), 15));
    put_u16le(r, files_at + 28 * i + 24, s.files[i].second);
  }
  put_u16le(r, schedule_at + 6, s.time_kind);
  put_u16le(r, schedule_at + 32, s.hour);
  put_u16le(r, schedule_at + 34, s.minute);
  for (const std::string& a : s.addresses) {
    const size_t at = r.size();
    const size_t length = 8 + a.size() + 1 + 6;
    r.resize(at + length, 0);
    put_u16le(r, at + 2, u16(length));
    put_u16le(r, at + 6, 8);
    std::memcpy(r.data() + at + 8, a.c_str(), a.size());
    std::memcpy(r.data() + at + 8 + a.size() + 1, "cover", 5);
  }
  auto text = [&](const std::string& t, size_t field) {
    put_u16le(r, field, u16(r.size()));
    r.insert(r.end(), t.begin(), t.end());
    r.push_back(0);
  };
  text(s.sender, 8);
  text(s.subject, 10);
  return r;
}

// The name behind a global atom.
inline std::string atom_name(u16 atom) {
  char name[256];
  return GlobalGetAtomName(atom, name, sizeof name) ? name : "";
}

inline std::vector<u8> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A one-page MG3 file (the u16 10 of its start, then the page the image library writes).
inline bool write_mg3(const std::string& path) {
  const std::string start("\x0a\x00", 2);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(start.data(), 1, 2, f);
    std::fclose(f);
  } else {
    return false;
  }
  ImgFile* img = IMGCREATEFILE(path.c_str(), IMG_MG3);
  if (!img) return false;
  const ImgParams p = mg3_params();
  bool ok = IMGCREATEPAGE(img, &p) == 1;
  std::vector<unsigned char> band(216 * 40, 0);
  for (size_t i = 216 * 10; i < 216 * 20; ++i) band[i] = 0xFF;  // a black stripe
  ok = ok && IMGWRITEBAND(img, band.data(), 216, 40) > 0;
  ok = ok && IMGENDPAGE(img) == 1;
  IMGCLOSEFILE(img);
  return ok;
}

}  // namespace brivon::atwork::testing
