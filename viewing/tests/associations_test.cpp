// The viewer lookup: its order and its two errors over a scripted store, command templates turned
// into argument vectors (the path always one argument), and the desktop's store read from a small
// XDG tree.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brivon/testing/temp_dir.h"
#include "brivon/viewing/associations.h"
#include "brivon/viewing/testing/scripted_associations.h"

namespace brivon::viewing {
namespace {

using testing::ScriptedAssociations;

// Tests the lookup from two sides: over the scripted store built here, and over
// DesktopAssociations reading files that the DesktopStore fixture writes into a temporary
// directory. Between the two, expand_command is run by itself on templates of both syntaxes. The
// scripted cases are tables in which each row becomes a named test. The desktop tests rewrite
// files between lookups, some on a store that already exists and some on a new one, so the order
// of writes and lookups matters there.
ScriptedAssociations sample_store() {
  ScriptedAssociations s;
  // The .mg3 class has neither a command nor a server. That is what tells NoCommand apart from
  // NoAssociation, which an extension missing here, such as .bmp, gives.
  s.extension(".tif", "TIFImage")
      .command("TIFImage", "open", "tifview %1")
      .command("TIFImage", "print", "tifview /p %1")
      .extension(".pcx", "")  // no class: the extension is its own class
      .command(".pcx", "open", "pcxview")
      .extension(".dcx", "DCXImage")
      .editing_server("DCXImage", "dcxserver %1")
      .extension(".mg3", "Nothing");
  return s;
}

struct LookupRow {
  // Becomes the last part of the test's name, so it must be unique within its suite and made of
  // letters and digits.
  const char* name;
  const char* extension;
  const char* verb;
  std::vector<std::string> command;  // empty: the error below
  LookupError error;
};

class Lookup : public ::testing::TestWithParam<LookupRow> {};

// The path is the same in all rows, whatever the extension: .dcx still gets a path ending in .tif.
// The lookup goes by the extension argument, and the blank in the path must not split it.
TEST_P(Lookup, FollowsTheStoreOrder) {
  const LookupRow& p = GetParam();
  const ScriptedAssociations store = sample_store();
  auto got = find_viewer(store, p.extension, p.verb, "/tmp/~a b.tif");
  if (p.command.empty()) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), p.error);
    return;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, p.command);
}

// Two rows traced: DCXImage has no print command, so its server text "dcxserver %1" is taken and
// the path replaces %1. For .pcx the class is empty, so ".pcx" itself is looked up; it has open
// but neither print nor a server, hence NoCommand.
INSTANTIATE_TEST_SUITE_P(
    All, Lookup,
    ::testing::Values(
        LookupRow{"ClassCommandForTheVerb", ".tif", "open", {"tifview", "/tmp/~a b.tif"}, {}},
        LookupRow{"PrintVerb", ".tif", "print", {"tifview", "/p", "/tmp/~a b.tif"}, {}},
        LookupRow{"EmptyClassUsesTheExtensionAndAppendsThePath", ".pcx", "open", {"pcxview", "/tmp/~a b.tif"}, {}},
        LookupRow{"EditingServerWhenTheVerbHasNone", ".dcx", "print", {"dcxserver", "/tmp/~a b.tif"}, {}},
        LookupRow{"UnknownExtensionIs31", ".bmp", "open", {}, LookupError::NoAssociation},
        LookupRow{"ClassWithoutCommandIs27", ".mg3", "open", {}, LookupError::NoCommand},
        LookupRow{"VerbMissingWithoutServerIs27", ".pcx", "print", {}, LookupError::NoCommand}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExpandRow {
  const char* name;
  TemplateSyntax syntax;
  const char* text;
  std::vector<std::string> argv;
};

class Expand : public ::testing::TestWithParam<ExpandRow> {};

// The blank, the ';' and the "$(x)" would change the argument vector if the path were put in
// before the text is split into words.
TEST_P(Expand, PathIsOneArgument) {
  const ExpandRow& p = GetParam();
  // The last three values answer %k, %c and %i, in that order.
  CommandTemplate t{p.syntax, p.text, "/usr/share/applications/v.desktop", "Fax Viewer", "fax"};
  auto got = expand_command(t, "/tmp/my fax;$(x).tif");
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, p.argv);
}

constexpr auto kPct = TemplateSyntax::Percent;
constexpr auto kExec = TemplateSyntax::DesktopExec;
// Must stay equal to the path literal in PathIsOneArgument, since the rows expect it back.
const std::string kPath = "/tmp/my fax;$(x).tif";

// In the URI the blank, ';', '$', '(' and ')' become %20, %3B, %24, %28 and %29, while '/' and '.'
// stay. %i turns into two arguments, but %c is filled in inside its word, so "--name=Fax Viewer"
// remains one. %d and %m leave no argument behind, not even an empty one.
INSTANTIATE_TEST_SUITE_P(
    All, Expand,
    ::testing::Values(
        ExpandRow{"PercentOneReplaced", kPct, "view -x %1", {"view", "-x", kPath}},
        ExpandRow{"PercentOneInsideAQuotedWord", kPct, "\"C:/Program Files/v\" \"/f=%1\"",
                  {"C:/Program Files/v", "/f=" + kPath}},
        ExpandRow{"NoPercentAppends", kPct, "view", {"view", kPath}},
        ExpandRow{"FileCode", kExec, "brivon-view %f", {"brivon-view", kPath}},
        ExpandRow{"UrlCodeIsAFileUri", kExec, "v %U", {"v", "file:///tmp/my%20fax%3B%24%28x%29.tif"}},
        ExpandRow{"IconNameAndLocation", kExec, "v %i --name=%c %k %f",
                  {"v", "--icon", "fax", "--name=Fax Viewer", "/usr/share/applications/v.desktop", kPath}},
        ExpandRow{"DeprecatedCodesVanish", kExec, "v %d %m %f", {"v", kPath}},
        ExpandRow{"PercentPercent", kExec, "v --zoom=100%% %f", {"v", "--zoom=100%", kPath}},
        ExpandRow{"NoFileCodeAppends", kExec, "v --new", {"v", "--new", kPath}},
        ExpandRow{"QuotedWordsAndEscapes", kExec, R"("/opt/my app/v" "a \"b\" \$c" %f)",
                  {"/opt/my app/v", "a \"b\" $c", kPath}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpandRefused, TemplatesThatNameNoProgram) {
  EXPECT_FALSE(expand_command({kExec, "\"v %f"}, "/x"));  // unclosed quote
  // The file itself would be the program.
  EXPECT_FALSE(expand_command({kExec, "%f"}, "/x"));
  EXPECT_FALSE(expand_command({kPct, "%1 /s"}, "/x"));
  // Blanks give no word at all, so appending the path would make the file the program here too.
  EXPECT_FALSE(expand_command({kPct, "  "}, "/x"));
  ScriptedAssociations store;
  // A command that is found but cannot be expanded comes out of find_viewer as NoCommand, the same
  // as a missing one.
  store.extension(".tif", "T").command("T", "open", "\"broken");
  auto got = find_viewer(store, ".tif", "open", "/x");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), LookupError::NoCommand);
}

// --- The desktop's store ---

class DesktopStore : public ::testing::Test {
 protected:
  // The user's directories lie below home and the system's below sys, so a test can put a file in
  // either and see which wins. Only system files are written here: each test starts with a user
  // who has chosen nothing.
  void SetUp() override {
    dirs_.data_home = dir_ / "home/share";
    dirs_.data_dirs = {dir_ / "sys/share"};
    dirs_.config_home = dir_ / "home/config";
    dirs_.config_dirs = {dir_ / "sys/xdg"};
    // Makes gnome-mimeapps.list count, which ProgramOfAType expects to win over the plain
    // mimeapps.list.
    dirs_.desktops = {"gnome"};
    // A line is weight:type:glob, with cs as a flag for matching case. So .TIF fits both the line
    // of weight 50 and the one of 60, while .Tif fits only the first.
    write("sys/share/mime/globs2",
          "# comment\n50:image/tiff:*.tif\n50:image/tiff:*.tiff\n50:image/x-dcx:*.dcx\n"
          "10:text/plain:*.txt\n60:image/x-sun:*.TIF:cs\n");
    // Both entries list image/tiff, but only this one lists image/x-dcx and has a print action,
    // and only other.desktop lists text/plain. The expectations below rest on that split.
    write("sys/share/applications/brivon-view.desktop",
          "[Desktop Entry]\nType=Application\nName=Brivon fax viewer\nExec=brivon-view %f\n"
          "MimeType=image/tiff;image/x-dcx;\nActions=print;\n\n[Desktop Action print]\nExec=brivon-view --print %f\n");
    // The file holds other\sviewer. The \s becomes a blank before the value is split, so the
    // command starts with the two arguments "other" and "viewer".
    write("sys/share/applications/other.desktop",
          "[Desktop Entry]\nType=Application\nName=Other\nExec=other\\sviewer %u\nMimeType=image/tiff;text/plain;\n");
  }
  // Creates the folders above rel first, as the tests name files several levels down in a new
  // directory.
  std::string write(const std::string& rel, const std::string& text) {
    const std::string p = dir_ / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    return dir_.write(rel, text);
  }
  brivon::testing::TempDir dir_;
  XdgDirs dirs_;
};

TEST_F(DesktopStore, ExtensionToTypeByGlobWeightUserFirst) {
  DesktopAssociations store(dirs_);
  EXPECT_EQ(store.file_class(".Tif"), "image/tiff");   // case ignored...
  EXPECT_EQ(store.file_class(".TIF"), "image/x-sun");  // ...unless the glob says cs; the higher weight wins
  EXPECT_EQ(store.file_class(".dcx"), "image/x-dcx");
  EXPECT_EQ(store.file_class(".exe"), std::nullopt);
  EXPECT_EQ(store.file_class(""), std::nullopt);
  // This line has the same weight, 50, as the system's for *.tif, so the directory decides and not
  // the weight.
  write("home/share/mime/globs2", "50:image/x-user-tiff:*.tif\n");
  EXPECT_EQ(DesktopAssociations(dirs_).file_class(".tif"), "image/x-user-tiff");
}

TEST_F(DesktopStore, ProgramOfAType) {
  // Without a mimeapps.list: the first entry (by name) that lists the type.
  DesktopAssociations store(dirs_);
  // Both entries list image/tiff, and brivon-view.desktop sorts before other.desktop.
  EXPECT_EQ(store.default_entry("image/tiff"), dir_ / "sys/share/applications/brivon-view.desktop");
  EXPECT_EQ(store.default_entry("application/x-none"), std::nullopt);

  // The user's choice wins over what is installed, a desktop's own list over the plain one.
  write("sys/xdg/mimeapps.list", "[Default Applications]\nimage/tiff=missing.desktop;brivon-view.desktop;\n");
  write("home/config/mimeapps.list", "[Default Applications]\nimage/tiff=other.desktop\n");
  // The store was built, and already asked for this type, before the lists were written, so the
  // answer can change only if default_entry reads them at the time of the call.
  EXPECT_EQ(store.default_entry("image/tiff"), dir_ / "sys/share/applications/other.desktop");
  write("home/config/gnome-mimeapps.list", "[Default Applications]\nimage/tiff=brivon-view.desktop\n");
  EXPECT_EQ(store.default_entry("image/tiff"), dir_ / "sys/share/applications/brivon-view.desktop");

  // Removed associations are not found by the type scan; hidden entries are never started.
  write("home/config/mimeapps.list", "[Removed Associations]\ntext/plain=other.desktop;\n");
  // No other entry lists text/plain, so with this one removed nothing is left to find.
  EXPECT_EQ(store.default_entry("text/plain"), std::nullopt);
  // The user's entry has the same file name as the system's and so stands in its place. Being
  // hidden, it takes away the only program for image/x-dcx; the system's copy does not show
  // through.
  write("home/share/applications/brivon-view.desktop", "[Desktop Entry]\nType=Application\nHidden=true\nExec=x\n");
  EXPECT_EQ(store.default_entry("image/x-dcx"), std::nullopt);
}

TEST_F(DesktopStore, VerbsAndTheWholeLookup) {
  DesktopAssociations store(dirs_);
  auto open = find_viewer(store, ".tif", "open", "/tmp/~1.tif");
  ASSERT_TRUE(open);
  EXPECT_EQ(*open, (Command{"brivon-view", "/tmp/~1.tif"}));
  auto print = find_viewer(store, ".tif", "print", "/tmp/~1.tif");
  ASSERT_TRUE(print);
  // The verb picks the action of the same name, whose Exec is used in place of the entry's main
  // one.
  EXPECT_EQ(*print, (Command{"brivon-view", "--print", "/tmp/~1.tif"}));
  // No print action: the viewer itself; the value's \s escape is a blank inside the word.
  auto text = find_viewer(store, ".txt", "print", "/tmp/~2.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, (Command{"other", "viewer", "file:///tmp/~2.txt"}));
  EXPECT_EQ(find_viewer(store, ".exe", "open", "/x").error(), LookupError::NoAssociation);
  // Now .tif has a type again but no entry lists that type, so the error is NoCommand where an
  // unknown extension gives NoAssociation.
  write("sys/share/mime/globs2", "50:application/x-nobody:*.tif\n");
  EXPECT_EQ(find_viewer(DesktopAssociations(dirs_), ".tif", "open", "/x").error(), LookupError::NoCommand);
}

// The entry brivon-view installs opens the fax types on a desktop that knows no other viewer, and
// a program the user chose still wins.
TEST_F(DesktopStore, InstalledViewerEntryUnlessTheUserChoseAnother) {
  // Reads the real entry, so its Exec, MimeType and print action are what is tested, not the
  // fixture's short text of the same name.
  std::ifstream in(BRIVON_VIEWER_ENTRY);
  const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as an empty string; stopping here shows that cause instead
  // of failed lookups further down.
  ASSERT_FALSE(entry.empty());
  write("sys/share/applications/brivon-view.desktop", entry);
  // What update-mime-database makes of the fax types' package.
  write("sys/share/mime/globs2", "50:image/tiff:*.tif\n50:image/x-dcx:*.dcx\n50:image/x-brivon-mg3:*.mg3\n");
  // It lists image/tiff as well; without it only the installed entry can answer for .tif.
  std::filesystem::remove(dir_ / "sys/share/applications/other.desktop");
  for (const char* ext : {".tif", ".dcx", ".mg3"}) {
    auto got = find_viewer(DesktopAssociations(dirs_), ext, "open", "/tmp/~f");
    ASSERT_TRUE(got) << ext;
    EXPECT_EQ(*got, (Command{"brivon-view", "/tmp/~f"})) << ext;
  }
  EXPECT_EQ(*find_viewer(DesktopAssociations(dirs_), ".tif", "print", "/tmp/~f"),
            (Command{"brivon-view", "--print", "/tmp/~f"}));
  // It has no MimeType line, so the list written next is all that ties it to image/x-dcx.
  write("home/share/applications/mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine %f\n");
  write("home/config/mimeapps.list", "[Default Applications]\nimage/x-dcx=mine.desktop\n");
  EXPECT_EQ(*find_viewer(DesktopAssociations(dirs_), ".dcx", "open", "/tmp/~f"), (Command{"mine", "/tmp/~f"}));
}

}  // namespace
}  // namespace brivon::viewing
