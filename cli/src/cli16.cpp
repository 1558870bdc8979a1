#include "brivon/cli/cli16.h"

#include <memory>

#include "brivon/platform/ini_file.h"
#include "brivon/platform/plugin_transport.h"

namespace brivon::cli {

int run_16bit(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in, Context context,
              std::string ini_path) {
  platform::IniFile ini(ini_path.empty() ? platform::IniFile::default_path() : std::move(ini_path));
  platform::IniSettingsStore settings(ini);
  if (context.settings == nullptr) context.settings = &settings;
  // Without a plug-in the command's own socket transport opens the pipes, with its trust and
  // timeout settings.
  std::unique_ptr<platform::Transport> transport = platform::transport_from_ini(ini, context.pipe_root);
  if (context.transport == nullptr && platform::is_plugin_transport(*transport)) context.transport = transport.get();
  return run(args, out, err, in, context);
}

}  // namespace brivon::cli
