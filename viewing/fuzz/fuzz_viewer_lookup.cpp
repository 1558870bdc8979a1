// The viewer lookup over files anybody can install: the first line of the input is a command
// template (expanded in both syntaxes), the rest a desktop entry that the desktop's store reads
// from a private XDG tree, beside a globs2 file and a mimeapps.list cut from the same bytes. No
// crash, and a command never has the file itself as its program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "brivon/viewing/associations.h"

namespace {

const std::string kPath = "/tmp/~fuzz file.tif";

void check(const brivon::Result<brivon::viewing::Command>& c) {
  if (c && (c->empty() || (*c)[0].empty() || (*c)[0] == kPath)) __builtin_trap();
}

const std::string& tree() {
  static const std::string root = [] {
    std::string t = "/tmp/brivon-fuzz-xdg-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    for (const char* d : {"/share", "/share/mime", "/share/applications", "/config"})
      if (::mkdir((t + d).c_str(), 0700) != 0) std::abort();
    return t;
  }();
  return root;
}

void put(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  const std::string line(in.substr(0, nl));
  using brivon::viewing::TemplateSyntax;
  check(brivon::viewing::expand_command({TemplateSyntax::Percent, line}, kPath));
  check(brivon::viewing::expand_command({TemplateSyntax::DesktopExec, line, "/x.desktop", "Name", "icon"}, kPath));

  const std::string_view rest = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  const std::string& t = tree();
  put(t + "/share/applications/v.desktop", rest);
  put(t + "/share/mime/globs2", rest.substr(0, rest.size() / 2));
  put(t + "/config/mimeapps.list", rest.substr(rest.size() / 2));
  brivon::viewing::XdgDirs dirs{t + "/share", {}, t + "/config", {}, {"fuzz"}};
  const brivon::viewing::DesktopAssociations store(dirs);
  for (const char* verb : {"open", "print"}) {
    auto found = brivon::viewing::find_viewer(store, ".tif", verb, kPath);
    if (found && (found->empty() || (*found)[0] == kPath)) __builtin_trap();
  }
  return 0;
}
