// A transport plug-in for the tests: an in-memory loopback (what is written to a handle is read
// back from it) with call counters. The entry points' spelling is chosen at build time.
#include <cstring>
#include <deque>
#include <map>
#include <string>

#ifndef FX_OPEN
#define FX_OPEN FXOPEN
#define FX_READ FXREAD
#define FX_WRITE FXWRITE
#define FX_CLOSE FXCLOSE
#endif

namespace {

struct State {
  std::map<int, std::deque<unsigned char>> open;
  int next = 1;
  int counts[4] = {};  // open, read, write, close
  int bad_handles = 0;  // calls that got 0 or -1
  int loads = 0, unloads = 0;
  std::string last_path;
  int last_mode = 0;
};

State& state() {
  static State s;
  return s;
}

bool known(int h) {
  if (h == 0 || h == -1) ++state().bad_handles;
  return state().open.count(h) != 0;
}

}  // namespace

extern "C" {

// Pipe names "fail" and "zero" make the open answer -1 and 0.
__attribute__((visibility("default"))) int FX_OPEN(const char* path, int mode) {
  State& s = state();
  ++s.counts[0];
  s.last_path = path;
  s.last_mode = mode;
  const std::string p(path);
  if (p.ends_with("\\fail")) return -1;
  if (p.ends_with("\\zero")) return 0;
  s.open[s.next] = {};
  return s.next++;
}

__attribute__((visibility("default"))) int FX_READ(int h, void* buf, int count) {
  ++state().counts[1];
  if (!known(h)) return -1;
  auto& q = state().open[h];
  if (count < 0 || q.size() < size_t(count)) return -1;
  auto* out = static_cast<unsigned char*>(buf);
  for (int i = 0; i < count; ++i) {
    out[i] = q.front();
    q.pop_front();
  }
  return count;
}

#ifndef FX_OMIT_WRITE
__attribute__((visibility("default"))) int FX_WRITE(int h, const void* buf, int count) {
  ++state().counts[2];
  if (!known(h) || count < 0) return -1;
  const auto* in = static_cast<const unsigned char*>(buf);
  state().open[h].insert(state().open[h].end(), in, in + count);
  return count;
}
#endif

__attribute__((visibility("default"))) int FX_CLOSE(int h) {
  ++state().counts[3];
  if (!known(h)) return -1;
  state().open.erase(h);
  return 0;
}

#ifdef FX_LOAD_RESULT
// The optional start-up and unload calls; the start-up answers FX_LOAD_RESULT.
__attribute__((visibility("default"))) int FXLOAD(void) {
  ++state().loads;
  return FX_LOAD_RESULT;
}
__attribute__((visibility("default"))) void FXUNLOAD(void) { ++state().unloads; }
#endif

// For the tests: the counters, the bad handles seen, and the last path and mode opened.
__attribute__((visibility("default"))) int TestFxCount(int which) {
  switch (which) {
    case 4: return state().bad_handles;
    case 5: return state().last_mode;
    case 6: return state().loads;
    case 7: return state().unloads;
    default: return state().counts[which];
  }
}
__attribute__((visibility("default"))) const char* TestFxLastPath() { return state().last_path.c_str(); }

}  // extern "C"
