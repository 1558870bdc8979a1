/*
 * Loads real plug-in libraries and checks that a transport built on them passes records, handles
 * and close calls through correctly, and that sockets take over when no usable plug-in is named.
 * Control runs from a setting or INI value to make_plugin_transport, then to open, and then to the
 * channel's reads and writes. The test plug-in counts its calls, and LoadedPlugin reads those
 * counters out of the same loaded copy. Transport and channels share the library, which is let go
 * when the last of them ends.
 */
#include "brivon/platform/plugin_transport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include "brivon/platform/pipe_server.h"
#include "temp_dir.h"

namespace brivon::platform {
namespace {

const std::string kDir = BRIVON_TEST_PLUGIN_DIR;

// A look at a plug-in the transport loaded, without loading it ourselves. Counts are those since
// this object was made (the loader may keep a library mapped after its last dlclose).
class LoadedPlugin {
 public:
  // RTLD_NOLOAD gives a handle only if the library is already in memory, so the transport must be
  // made before this object. A successful call also adds a reference, which the destructor gives
  // back.
  explicit LoadedPlugin(const std::string& file) : h_(::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    // The index selects what TestFxCount returns: 0 to 3 are calls to open, read, write and close,
    // 4 bad handles, 5 the last mode, 6 loads and 7 unloads.
    for (int i = 0; i < 8; ++i) base_[i] = count(i);
  }
  ~LoadedPlugin() {
    if (h_) ::dlclose(h_);
  }
  bool loaded() const { return h_ != nullptr; }
  int opens() const { return count(0) - base_[0]; }
  int reads() const { return count(1) - base_[1]; }
  int writes() const { return count(2) - base_[2]; }
  int closes() const { return count(3) - base_[3]; }
  int bad_handles() const { return count(4) - base_[4]; }
  // A mode is a value and not a counter, so no starting figure is subtracted.
  int last_mode() const { return count(5); }
  int loads() const { return count(6) - base_[6]; }
  int unloads() const { return count(7) - base_[7]; }
  std::string last_path() const {
    auto fn = reinterpret_cast<const char* (*)()>(::dlsym(h_, "TestFxLastPath"));
    return fn ? fn() : "";
  }

 private:
  // If the symbol is not found, both the starting figure and later readings are -1 and every
  // difference is 0. Check loaded() before relying on a zero.
  int count(int which) const {
    auto fn = reinterpret_cast<int (*)(int)>(::dlsym(h_, "TestFxCount"));
    return fn ? fn(which) : -1;
  }
  void* h_;
  int base_[8] = {};
};

// The suffix is added only to a name without a dot, after outer blanks are trimmed. A folder in
// front makes no difference.
TEST(PluginName, SuffixRule) {
  EXPECT_EQ(plugin_library_name("PIPEBRIDGE"), "PIPEBRIDGE.so");
  EXPECT_EQ(plugin_library_name("pipebridge.dll"), "pipebridge.dll");
  EXPECT_EQ(plugin_library_name(" TESTFX "), "TESTFX.so");
  EXPECT_EQ(plugin_library_name("/opt/fx/bridge"), "/opt/fx/bridge.so");
}

TEST(PluginTransport, NameWithoutSuffixIsLoadedAndCarriesTheRecords) {
  // The second argument is the root for the fallback sockets. It does not exist, so what follows
  // can only work through the plug-in.
  auto t = make_plugin_transport("TESTFX", "/nonexistent");
  ASSERT_TRUE(is_plugin_transport(*t));
  // A plug-in moves one record per call: its requests wait for their replies.
  EXPECT_EQ(t->pipeline_depth(), 1u);
  LoadedPlugin fx(kDir + "/TESTFX.so");
  ASSERT_TRUE(fx.loaded());

  auto ch = t->open("\\\\FAXSRV\\pipe\\faxbios.pip");
  ASSERT_TRUE(ch) << ch.error().text();
  EXPECT_EQ(fx.last_path(), "\\\\FAXSRV\\pipe\\faxbios.pip");
  EXPECT_EQ(fx.last_mode(), kPluginModeReadWrite);
  EXPECT_TRUE((*ch)->whole_records());

  const std::vector<u8> record = {24, 0, 25, 0, 0, 0, 7, 0, 1, 2, 3, 4};
  ASSERT_TRUE((*ch)->write_all(record));
  std::vector<u8> back(record.size());
  ASSERT_TRUE((*ch)->read_all(back));
  EXPECT_EQ(back, record);
  EXPECT_FALSE((*ch)->read_all(back));  // the loopback is empty: the plug-in answers -1
  EXPECT_EQ(fx.writes(), 1);
  // The failed read counts too, because the plug-in raises its counter before it looks at the
  // queue.
  EXPECT_EQ(fx.reads(), 2);

  (*ch)->close();
  (*ch)->close();
  // Two close calls on the channel reach the plug-in once.
  EXPECT_EQ(fx.closes(), 1);
  // A closed channel answers for itself; the plug-in never sees a dead handle.
  EXPECT_FALSE((*ch)->write_all(record));
  EXPECT_FALSE((*ch)->read_all(back));
  EXPECT_EQ(fx.writes(), 1);
  EXPECT_EQ(fx.reads(), 2);
  EXPECT_EQ(fx.bad_handles(), 0);
}

TEST(PluginTransport, FailedAndZeroHandlesAreFailedOpens) {
  auto t = make_plugin_transport(kDir + "/TESTFX.so");  // a name with "." is that exact file
  ASSERT_TRUE(is_plugin_transport(*t));
  LoadedPlugin fx(kDir + "/TESTFX.so");
  // The plug-in answers -1 for the first name and 0 for the second, and both must end as the same
  // connect error.
  for (const char* pipe : {"\\\\s\\pipe\\fail", "\\\\s\\pipe\\zero"}) {
    auto ch = t->open(pipe);
    ASSERT_FALSE(ch) << pipe;
    EXPECT_EQ(ch.error().code, kErrConnect);
  }
  EXPECT_EQ(fx.opens(), 2);
  // Neither answer is a handle, so there is nothing to close.
  EXPECT_EQ(fx.closes(), 0);
  EXPECT_EQ(fx.bad_handles(), 0);
}

// The test plug-in takes the spelling of its entry points from macros, so a build can export names
// in another case than FXOPEN.
TEST(PluginTransport, EntryPointsAndFileNameMatchIgnoringCase) {
  auto t = make_plugin_transport("TestFxLower", "/nonexistent");
  ASSERT_TRUE(is_plugin_transport(*t));
  auto ch = t->open("\\\\s\\pipe\\brivon");
  ASSERT_TRUE(ch);
  const std::vector<u8> bytes = {1, 2, 3};
  std::vector<u8> back(3);
  ASSERT_TRUE((*ch)->write_all(bytes));
  ASSERT_TRUE((*ch)->read_all(back));
  EXPECT_EQ(back, bytes);
}

TEST(PluginTransport, LibraryIsHeldWhileTheTransportOrAChannelLives) {
  // Counted relative to the start, since the figure covers the whole process.
  const size_t before = held_plugin_libraries();
  auto t = make_plugin_transport("TESTFX");
  auto ch = t->open("\\\\s\\pipe\\brivon");
  ASSERT_TRUE(ch);
  EXPECT_EQ(held_plugin_libraries(), before + 1);
  t.reset();
  EXPECT_EQ(held_plugin_libraries(), before + 1);
  const std::vector<u8> bytes = {9};
  EXPECT_TRUE((*ch)->write_all(bytes));  // still calls into loaded code
  // Assigning an error destroys the channel, which was the last holder, so the library is released
  // here.
  ch = make_error(0, "dropped");
  EXPECT_EQ(held_plugin_libraries(), before);
}

struct Fallback {
  const char* name;
  std::string setting;
  const char* why;  // expected in load_plugin_transport's error; empty: no plug-in asked for
};

class PluginFallback : public ::testing::TestWithParam<Fallback> {};

TEST_P(PluginFallback, UsesTheSockets) {
  const Fallback& f = GetParam();
  const size_t before = held_plugin_libraries();
  testing::TempDir root;
  // Listening starts before the client opens, so the connection cannot arrive too early.
  auto listener = PipeListener::listen("\\\\srv\\pipe\\brivon", root.path());
  ASSERT_TRUE(listener);

  auto t = make_plugin_transport(f.setting, root.path());
  EXPECT_FALSE(is_plugin_transport(*t));
  std::thread server([&] {
    auto ch = (*listener)->accept();
    ASSERT_TRUE(ch);
    std::vector<u8> b(2);
    ASSERT_TRUE((*ch)->read_all(b));
    ASSERT_TRUE((*ch)->write_all(b));
  });
  // The listener was given "srv" and the client asks for "SRV"; both lead to the same socket
  // folder.
  auto ch = t->open("\\\\SRV\\pipe\\brivon");
  ASSERT_TRUE(ch) << ch.error().text();
  std::vector<u8> b = {5, 6};
  ASSERT_TRUE((*ch)->write_all(b));
  ASSERT_TRUE((*ch)->read_all(b));
  // Joining first makes sure that the server's own checks have finished.
  server.join();
  EXPECT_EQ(b, (std::vector<u8>{5, 6}));

  // make_plugin_transport falls back without telling why, so the reason is obtained by loading the
  // same library directly. Rows with an empty why asked for no plug-in and skip this.
  if (*f.why) {
    auto loaded = load_plugin_transport(plugin_library_name(f.setting));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, kErrPlugin);
    EXPECT_NE(loaded.error().text().find(f.why), std::string::npos) << loaded.error().text();
  }
  EXPECT_EQ(held_plugin_libraries(), before);  // a refused plug-in is released again
}

// The failures come at different stages: the file cannot be loaded, an entry point is absent and
// named in the error, or the plug-in's start-up call refuses.
INSTANTIATE_TEST_SUITE_P(
    Table, PluginFallback,
    ::testing::Values(Fallback{"empty", "", ""}, Fallback{"blank", "   ", ""},
                      Fallback{"missing", "NOSUCHFX", "cannot load"},
                      Fallback{"missing_exact_file", kDir + "/NOSUCHFX.dll", "cannot load"},
                      Fallback{"not_a_library", "NOTALIB", "cannot load"},
                      Fallback{"lacks_an_entry_point", "TESTFXPARTIAL", "FxWrite"},
                      Fallback{"refuses_to_load", "TESTFXREFUSE", "refused to load"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PluginTransport, StartUpAndUnloadCallsFrameTheLoad) {
  std::unique_ptr<Transport> t = make_plugin_transport("TESTFXLOAD", "/nonexistent");
  ASSERT_TRUE(is_plugin_transport(*t));
  // The starting figures are taken after the start-up call has run. That is why loads() is
  // expected to be 0 at the end and not 1.
  LoadedPlugin fx(kDir + "/TESTFXLOAD.so");
  ASSERT_TRUE(fx.loaded());
  auto ch = t->open("\\\\srv\\pipe\\brivon");
  ASSERT_TRUE(ch);
  t.reset();
  EXPECT_EQ(fx.unloads(), 0) << "a channel still holds the library";
  // The arrow reaches the channel pointer inside the result, so this destroys the channel and with
  // it the last hold on the library. The reference kept by fx leaves the code mapped, and the
  // unload counter can still be read.
  ch->reset();
  EXPECT_EQ(fx.unloads(), 1);
  EXPECT_EQ(fx.loads(), 0) << "no second start-up";
}

TEST(Surroundings16, SettingsAndPlugInComeFromBrivonIni) {
  testing::TempDir dir;
  const std::string named = dir.write("named.ini", "[Brivon Settings]\nPreferred Server=faxsrv\n[Network]\nTransport=TESTFX\n");
  Surroundings16 s = surroundings_16bit(named);
  ASSERT_TRUE(s.settings_status);
  ASSERT_TRUE(s.plugin);
  EXPECT_TRUE(is_plugin_transport(*s.plugin));
  EXPECT_EQ(s.settings->get_text(kClientSettingsKey, "Preferred Server"), "faxsrv");

  // No plug-in named, or one that cannot be used: the program opens the pipes itself.
  EXPECT_FALSE(surroundings_16bit(dir.write("none.ini", "[Network]\n")).plugin);
  EXPECT_FALSE(surroundings_16bit(dir.write("refused.ini", "[Network]\nTransport=TESTFXREFUSE\n")).plugin);
  // A missing INI file counts as empty settings and not as an error.
  Surroundings16 missing = surroundings_16bit(dir.path() + "/missing.ini");
  EXPECT_TRUE(missing.settings_status);
  EXPECT_FALSE(missing.plugin);
}

TEST(PluginTransport, ChosenByNetworkTransportInBrivonIni) {
  EXPECT_TRUE(is_plugin_transport(*transport_from_ini(IniFile::parse("[network]\ntransport = TESTFX\n"))));
  EXPECT_FALSE(is_plugin_transport(*transport_from_ini(IniFile::parse("[Network]\nTransport=\n"))));
  EXPECT_FALSE(is_plugin_transport(*transport_from_ini(IniFile::parse("[Other]\nTransport=TESTFX\n"))));
  // Only the first 31 characters of the value are read.
  const std::string longer = "TESTFX" + std::string(25, ' ') + "ignored";
  // TESTFX and 25 blanks make exactly 31 characters, so "ignored" is cut off and trimming leaves
  // TESTFX.
  EXPECT_TRUE(is_plugin_transport(*transport_from_ini(IniFile::parse("[Network]\nTransport=" + longer + "\n"))));
}

}  // namespace
}  // namespace brivon::platform
