#include "brivon/cli/cli16.h"

#include <memory>

#include "brivon/platform/plugin_transport.h"

namespace brivon::cli {

int run_16bit(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in, Context context,
              std::string ini_path) {
  platform::Surroundings16 s =
      platform::surroundings_16bit(ini_path.empty() ? platform::IniFile::default_path() : std::move(ini_path));
  if (context.settings == nullptr) context.settings = s.settings.get();
  // Without a plug-in the command's own socket transport opens the pipes, with its trust and
  // timeout settings.
  if (context.transport == nullptr) context.transport = s.plugin.get();
  return run(args, out, err, in, context);
}

}  // namespace brivon::cli
