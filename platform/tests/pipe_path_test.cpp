/*
 * Checks how a Windows-style pipe name becomes a Unix socket path, and where the root folder of
 * those sockets lies. The table test feeds full pipe names to the mapping with a fixed root and
 * expects either a path or a particular error code. The remaining tests cover the helpers on their
 * own: formatting pipe names, checking and lower-casing server names, and choosing the root from
 * environment variables.
 */
#include "brivon/platform/pipe_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "brivon/platform/channel.h"
#include "temp_dir.h"

namespace brivon::platform {
namespace {

TEST(PipePath, FormatsBothServerPipes) {
  EXPECT_EQ(system_pipe_path("FAXSRV"), "\\\\FAXSRV\\pipe\\brivon");
  EXPECT_EQ(faxbios_pipe_path("."), "\\\\.\\pipe\\faxbios.pip");
}

// A row with an empty expected path must fail with code; a row with a path leaves code at 0, and
// it is not looked at.
struct MapCase {
  const char* name;
  std::string pipe;
  std::string expected;  // empty: refused
  int code = 0;
};

class PipeMapping : public ::testing::TestWithParam<MapCase> {};

TEST_P(PipeMapping, MapsOrRefuses) {
  const MapCase& c = GetParam();
  // The root is passed in, so the outcome does not depend on the environment of the test run.
  auto path = socket_path_for_pipe(c.pipe, "/run/r");
  if (c.expected.empty()) {
    ASSERT_FALSE(path) << *path;
    EXPECT_EQ(path.error().code, c.code) << path.error().text();
  } else {
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(*path, c.expected);
  }
}

// The "." server maps to the machine running the test, so that row's expected path has to be built
// at run time. The name goes into the path unchanged.
const std::string kHost = local_host_name();

// The server part may have at most 23 characters: 23 pass and 24 are refused. A slash or ".." in
// either part is refused because it would alter the folder structure under the root. The row with
// a NUL passes its length, 17, since a plain literal would stop at the NUL. Errors in the server
// part and in the rest of the path have separate codes.
INSTANTIATE_TEST_SUITE_P(
    Table, PipeMapping,
    ::testing::Values(
        MapCase{"lower_cased", "\\\\FaxSrv\\pipe\\brivon", "/run/r/faxsrv/brivon"},
        MapCase{"dot_is_this_host", "\\\\.\\pipe\\faxbios.pip", "/run/r/" + kHost + "/faxbios.pip"},
        MapCase{"pipe_word_any_case", "\\\\srv\\PIPE\\brivon", "/run/r/srv/brivon"},
        MapCase{"dotted_server", "\\\\fax.example\\pipe\\brivon", "/run/r/fax.example/brivon"},
        MapCase{"longest_server", "\\\\" + std::string(23, 'a') + "\\pipe\\x", "/run/r/" + std::string(23, 'a') + "/x"},
        MapCase{"server_too_long", "\\\\" + std::string(24, 'a') + "\\pipe\\x", "", kErrBadServerName},
        MapCase{"empty_server", "\\\\\\pipe\\brivon", "", kErrBadServerName},
        MapCase{"server_dotdot", "\\\\..\\pipe\\brivon", "", kErrBadServerName},
        MapCase{"server_embedded_dotdot", "\\\\a..b\\pipe\\brivon", "", kErrBadServerName},
        MapCase{"server_slash", "\\\\a/b\\pipe\\brivon", "", kErrBadServerName},
        MapCase{"server_control", "\\\\a\tb\\pipe\\brivon", "", kErrBadServerName},
        MapCase{"server_nul", std::string("\\\\a\0b\\pipe\\brivon", 17), "", kErrBadServerName},
        MapCase{"no_leading_backslashes", "srv\\pipe\\brivon", "", kErrBadPipePath},
        MapCase{"not_a_pipe", "\\\\srv\\share\\brivon", "", kErrBadPipePath},
        MapCase{"no_name", "\\\\srv\\pipe\\", "", kErrBadPipePath},
        MapCase{"name_dot", "\\\\srv\\pipe\\.", "", kErrBadPipePath},
        MapCase{"name_dotdot", "\\\\srv\\pipe\\..", "", kErrBadPipePath},
        MapCase{"name_slash", "\\\\srv\\pipe\\a/b", "", kErrBadPipePath},
        MapCase{"name_backslash", "\\\\srv\\pipe\\a\\b", "", kErrBadPipePath},
        MapCase{"name_control", "\\\\srv\\pipe\\a\nb", "", kErrBadPipePath},
        MapCase{"server_only", "\\\\srv", "", kErrBadPipePath}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PipePath, ServerNameRules) {
  EXPECT_TRUE(check_server_name("."));
  EXPECT_TRUE(check_server_name("FAX-01"));
  EXPECT_FALSE(check_server_name("a\\b"));
  // 0x7f is the DEL control character, which lies above the printable range and not below the
  // blank like the others.
  EXPECT_FALSE(check_server_name(std::string(1, '\x7f')));
  // Lower-casing lets clients that spell a server differently reach the same folder.
  auto folder = server_folder_name("MixedCase");
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, "mixedcase");
  EXPECT_FALSE(server_folder_name(""));
}

// BRIVON_PIPE_ROOT wins and is used as it stands. Next comes XDG_RUNTIME_DIR with a subfolder
// added, and last a folder in /tmp.
TEST(PipePath, RootFromEnvironment) {
  {
    testing::ScopedEnv root("BRIVON_PIPE_ROOT", "/some/root");
    EXPECT_EQ(pipe_root(), "/some/root");
  }
  // The braces above end the first override before this one takes hold of the same variable.
  testing::ScopedEnv root("BRIVON_PIPE_ROOT", nullptr);
  {
    testing::ScopedEnv run("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(pipe_root(), "/run/user/7/brivon/pipes");
  }
  testing::ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
  // The user id in the name gives each user a separate root in the shared /tmp.
  EXPECT_EQ(pipe_root(), "/tmp/brivon-" + std::to_string(::getuid()) + "/pipes");
}

}  // namespace
}  // namespace brivon::platform
