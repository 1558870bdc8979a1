/*
 * Turns a PostScript file into a Group 4 TIFF of fax pages by running gs as a child process and
 * waiting for it to finish. Any exit other than a normal one with code 0 comes back as an error
 * that names the PostScript file.
 */
#include "brivon/capture/ghostscript.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace brivon::capture {

Status render_postscript_with_ghostscript(const std::string& ps_path, const std::string& tiff_path) {
  // Fixed arguments, no shell; -dSAFER keeps the document away from files and commands. Pages are
  // the fax width, 1728 pixels, and 11 inches long.
  const std::string out = "-sOutputFile=" + tiff_path;
  std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4",
                                   "-r204x196", "-g1728x2156", "-dFIXEDMEDIA", out, "--", ps_path};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (spawned != 0) return make_error(spawned, "ghostscript: cannot start gs");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return make_error(EIO, "ghostscript: cannot render", ps_path);
  return {};
}

}  // namespace brivon::capture
