// ScheduleFileType on arbitrary file contents: images through the image library, then the
// content rules, and poppler for what no rule takes. It must always answer, with a code of the
// type table, our PDF code or 0xFFFF.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "brivon/scheduling/document_type.h"

using namespace brivon::scheduling;

namespace {

// Never destroyed, so the exit handler that removes the file can still name it.
const std::string& file_path() {
  static const std::string& path = *new std::string(
      (std::filesystem::temp_directory_path() / ("fuzz-qplan-type-" + std::to_string(::getpid()))).string());
  static const bool removed_at_exit = std::atexit([] { std::filesystem::remove(path); }) == 0;
  (void)removed_at_exit;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = file_path();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const Detection d = detect_document_type(path);
  if (d.supported()) {
    bool known = d.type == kTypePdf;
    for (const DocumentType& t : kDocumentTypes) known = known || t.code == d.type;
    if (!known) std::abort();
  }
  return 0;
}
