/*
 * Provides the few Win16 calls the bridge needs: global atoms, global memory blocks and a current
 * task number. Atoms and blocks live in two maps shared by all threads under one mutex, with
 * 16-bit numbers as keys and 0 meaning failure. The task number is kept per thread.
 */
#include "brivon/atwork/win16.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Atom {
  std::string name;
  unsigned count = 0;
};

std::mutex mu;
std::map<uint16_t, Atom> atoms;
// A block is never resized, so the pointer from GlobalLock stays valid until GlobalFree; there is
// no unlock.
std::map<uint16_t, std::vector<unsigned char>> blocks;
uint16_t last_block = 0;
thread_local uint16_t current_task = 1;

constexpr uint16_t kFirstAtom = 0xC000;
constexpr size_t kMaxAtomName = 255;
constexpr uint32_t kMaxBlock = 1u << 20;

bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

extern "C" {

// Names match regardless of case: adding "A.mg3" and then "a.MG3" gives the same atom with count 2
// and the first spelling.
uint16_t GlobalAddAtom(const char* name) {
  if (!name || !*name || std::strlen(name) > kMaxAtomName) return 0;
  std::lock_guard lock(mu);
  for (auto& [id, a] : atoms)
    if (same_name(a.name, name)) {
      ++a.count;
      return id;
    }
  // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop.
  for (uint32_t id = kFirstAtom; id <= 0xFFFF; ++id)
    if (!atoms.contains(uint16_t(id))) {
      atoms[uint16_t(id)] = {name, 1};
      return uint16_t(id);
    }
  return 0;
}

uint16_t GlobalGetAtomName(uint16_t atom, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::lock_guard lock(mu);
  auto it = atoms.find(atom);
  if (it == atoms.end()) {
    buffer[0] = 0;
    return 0;
  }
  // Cuts to fit the NUL: "abcdef" with size 4 gives "abc" and returns 3.
  const size_t n = std::min(it->second.name.size(), size_t(size - 1));
  std::memcpy(buffer, it->second.name.data(), n);
  buffer[n] = 0;
  return uint16_t(n);
}

uint16_t GlobalDeleteAtom(uint16_t atom) {
  std::lock_guard lock(mu);
  // The name goes only with its last reference; unknown atoms are ignored.
  if (auto it = atoms.find(atom); it != atoms.end() && --it->second.count == 0) atoms.erase(it);
  return 0;
}

uint16_t GlobalAlloc(uint32_t size) {
  if (size == 0 || size > kMaxBlock) return 0;
  std::lock_guard lock(mu);
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    // Wraps past 0, which callers read as failure.
    if (++last_block == 0) last_block = 1;
    if (!blocks.contains(last_block)) {
      blocks[last_block].assign(size, 0);
      return last_block;
    }
  }
  return 0;
}

void* GlobalLock(uint16_t handle) {
  std::lock_guard lock(mu);
  auto it = blocks.find(handle);
  return it == blocks.end() ? nullptr : it->second.data();
}

uint32_t GlobalSize(uint16_t handle) {
  std::lock_guard lock(mu);
  auto it = blocks.find(handle);
  return it == blocks.end() ? 0 : uint32_t(it->second.size());
}

// Returns 0 on success and the handle itself if there is no such block.
uint16_t GlobalFree(uint16_t handle) {
  std::lock_guard lock(mu);
  return blocks.erase(handle) ? 0 : handle;
}

uint16_t GetCurrentTask(void) { return current_task; }
void Win16SetCurrentTask(uint16_t task) { current_task = task; }

}  // extern "C"
