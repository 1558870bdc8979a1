// person, group and dir export|import in-process against an emulator filled with its
// demonstration content: edits, round trips through every file format, and imports that stop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brivon/testing/temp_dir.h"
#include "demo_server.h"

namespace brivon::cli {
namespace {

using testing::DemoServer;
using testing::Outcome;

// Whether one line of the text holds every part.
bool has_row(const std::string& text, std::initializer_list<std::string> parts) {
  // Each part is searched for separately within one line, so their order does not matter, but
  // parts spread over two lines do not count as a match.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    bool all = true;
    for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// The server and the scratch folder are plain members, and gtest builds a new fixture object for
// each test. Edits made by one test therefore do not reach the next, and each test can count on
// the demonstration content as it was first filled in.
class Phonebook : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no command runs against a server
    // that did not start.
    auto started = demo_.start();
    ASSERT_TRUE(started) << started.error().text();
  }

  Outcome run(std::vector<std::string> argv, const std::string& user = "jsmith") { return demo_.run(user, argv); }
  // For steps that must succeed. The check is non-fatal because ASSERT macros cannot be used in a
  // function that returns a value, so after a failure the test goes on with whatever output came
  // back. Where a refusal is expected, run() is the one to call.
  Outcome ok(std::vector<std::string> argv, const std::string& user = "jsmith") {
    const Outcome o = run(argv, user);
    EXPECT_EQ(o.exit, 0) << o.err;
    return o;
  }
  std::string file(const std::string& name) const { return files_ / name; }
  // Binary mode keeps CR LF pairs as they are, which the byte comparisons depend on. A file that
  // cannot be opened reads as an empty string, so the command's exit has to be checked as well.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next command opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  DemoServer demo_;
  brivon::testing::TempDir files_;
};

// One file format of the round trip. The same options go to the export and the import, and the
// name ends up in the test's name, where gtest accepts only letters, digits and underscores.
struct FormatRow {
  const char* name;
  std::vector<std::string> options;
};

class PhonebookRoundTrip : public Phonebook, public ::testing::WithParamInterface<FormatRow> {};

// Export, import into a new directory, export that again: the same bytes.
TEST_P(PhonebookRoundTrip, ExportImportExportGivesTheSameFile) {
  // The accented letters exercise each format's encoding, and the group's members are given as
  // "last, first", so a comma within one --member argument does not separate two people.
  ok({"person", "add", "default", "--last", "Müller", "--first", "Jörg", "--company", "Café Zürich", "--fax", "555-0177"});
  ok({"group", "add", "default", "Kunden", "--member", "Müller, Jörg", "--member", "Kowalski, Anna"});
  std::vector<std::string> out = {"dir", "export", "default", file("first")};
  out.insert(out.end(), GetParam().options.begin(), GetParam().options.end());
  ok(out);
  // No directory "Copy" exists yet, so the import creates one. Its id is the user's name with a
  // number, jsmith001, while later commands still reach it by the title "Copy".
  std::vector<std::string> in = {"dir", "import", "Copy", file("first")};
  in.insert(in.end(), GetParam().options.begin(), GetParam().options.end());
  const Outcome imported = ok(in);
  EXPECT_NE(imported.out.find("created private directory jsmith001\n"), std::string::npos) << imported.out;
  std::vector<std::string> again = {"dir", "export", "Copy", file("second")};
  again.insert(again.end(), GetParam().options.begin(), GetParam().options.end());
  ok(again);
  const std::string first = read(file("first"));
  // Two exports that lost the same value would still be equal, so the copy's listing is checked
  // for the values themselves afterwards.
  EXPECT_EQ(read(file("second")), first);
  const Outcome listed = ok({"persons", "Copy"});
  EXPECT_TRUE(has_row(listed.out, {"Müller, Jörg", "Café Zürich", "555-0177"})) << listed.out;
  EXPECT_TRUE(has_row(listed.out, {"Kunden", "Müller, Jörg", "Kowalski, Anna"})) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, PhonebookRoundTrip,
                         ::testing::Values(FormatRow{"Quoted", {}}, FormatRow{"Comma", {"--layout", "comma"}},
                                           FormatRow{"VCard4", {"--vcard"}}, FormatRow{"VCard3", {"--vcard3"}},
                                           FormatRow{"Csv", {"--csv"}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Phonebook, ExportWritesTheLayoutOnDisk) {
  ok({"dir", "export", "default", file("x.txt"), "--layout", "comma", "--fields", "last name,first name"});
  // With two fields chosen a person is just "Smith,Jane", but a member line keeps a comma after
  // the first name. Groups come after the persons, as a bracketed name and a list between begin
  // and end, and each line ends in CR LF.
  EXPECT_EQ(read(file("x.txt")),
            "Smith,Jane\r\nSmith,Peter\r\nKowalski,Anna\r\n[Family]\r\nbegin\r\nSmith,Jane,\r\nSmith,Peter,\r\nend\r\n");
}

// A fault in the file stops the import as a whole, unlike a record the server refuses, which is
// left out while the rest goes in.
TEST_F(Phonebook, AFaultyImportFileWritesNothing) {
  const std::string before = ok({"persons", "default"}).out;
  struct Row {
    std::string bytes;
    std::string error;
  };
  const Row rows[] = {
      {"\"A\",\"B\",\"C\",\"\",\"\",\"1\",\"\",\"\"\r\n\r\n\"only\",\"two\"\r\n",
       "Import field mismatch detected at line 3. The number of fields read does not match"},
      {"[G]\r\nA,B,C,D,E,F,G,H\r\n", "No BEGIN statement detected at line 2"},
      {"[G]\r\nbegin\r\nA,B,C\r\n[H]\r\n", "No END statement found at line 4"},
      {"[G]\r\nbegin\r\nA,B,C\r\n", "Unexpected end of file encountered."},
  };
  for (const Row& r : rows) {
    write(file("bad.txt"), r.bytes);
    // An existing directory must stay unchanged, and a new one must not be left behind empty; the
    // two checks after the loop cover both cases.
    for (const char* target : {"default", "Brand new"}) {
      const Outcome o = run({"dir", "import", target, file("bad.txt")});
      EXPECT_EQ(o.exit, 1);
      EXPECT_NE(o.err.find(r.error), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("Nothing was imported."), std::string::npos) << o.err;
    }
  }
  EXPECT_EQ(ok({"persons", "default"}).out, before);
  EXPECT_EQ(ok({"dirs"}).out.find("Brand new"), std::string::npos);
  const Outcome missing = run({"dir", "import", "default", file("none.txt")});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("Selected import file could not be opened."), std::string::npos);
}

TEST_F(Phonebook, ValuesTheLayoutCannotCarryAreReported) {
  ok({"person", "add", "default", "--first", "Ann", "--company", "Doe, Inc."});
  ok({"group", "add", "default", "A]B"});
  const Outcome o = run({"dir", "export", "default", file("c.txt"), "--layout", "comma"});
  // Exit 1 reports the doubtful values, yet the file is still written with them in it.
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("person \"Ann\", Company: a comma splits the value in two"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("group \"A]B\": a \"]\" ends the group name"), std::string::npos) << o.err;
  EXPECT_NE(read(file("c.txt")).find(",Ann,Doe, Inc.,"), std::string::npos);  // the format stays
}

TEST_F(Phonebook, PersonsAreAddedChangedAndRemoved) {
  const Outcome added = ok({"person", "add", "default", "--first", "Zoë", "--last", "Ng", "--fax", "555-0190"});
  // The command prints the new person's id and a newline; dropping the last character leaves the
  // id for the later commands.
  const std::string id = added.out.substr(0, added.out.size() - 1);
  // A person can be named by id, as "first last" or as "last, first", and upper or lower case
  // makes no difference.
  ok({"person", "set", "default", "zoë ng", "--company", "Nimbus"});
  const std::string listed = ok({"persons", "default"}).out;
  EXPECT_TRUE(has_row(listed, {id, "Ng, Zoë", "Nimbus", "555-0190"})) << listed;
  // Adding to a group that already exists extends it: the new member is listed after Jane and
  // Peter.
  ok({"group", "add", "default", "Family", "--member", id});
  EXPECT_NE(ok({"persons", "default"}).out.find("Smith, Jane; Smith, Peter; Ng, Zoë"), std::string::npos);
  // With --member only that person leaves the group; without it, as further down, the group itself
  // is removed.
  ok({"group", "rm", "default", "family", "--member", "Ng, Zoë"});
  // The newline in the expected text shows that Peter is again the last member.
  EXPECT_NE(ok({"persons", "default"}).out.find("Smith, Jane; Smith, Peter\n"), std::string::npos);
  ok({"person", "rm", "default", id});
  EXPECT_EQ(ok({"persons", "default"}).out.find("Zoë"), std::string::npos);
  ok({"group", "rm", "default", "Family"});
  EXPECT_EQ(ok({"persons", "default"}).out.find("Family"), std::string::npos);
}

TEST_F(Phonebook, EditsThatCannotBeMadeSayWhy) {
  struct Row {
    std::vector<std::string> argv;
    int exit;
    const char* error;
  };
  // Exit 2 marks arguments that are refused for their form, exit 1 well-formed names that match
  // nothing. The long values are one character over the limit, 20 against 19 and 40 against 39. A
  // last name alone, "Smith", does not name a person, and person add does not create a missing
  // directory as an import does.
  const Row rows[] = {
      {{"person", "add", "default", "--last", "Only"}, 2, "a person needs a first name (--first) or a company"},
      {{"person", "add", "default", "--first", std::string(20, 'x')}, 2, "First Name is longer than 19 characters"},
      {{"person", "add", "default", "--first", "Al", "--notes", "✓ ok"}, 2, "Notes holds characters outside Windows-1252"},
      {{"person", "set", "default", "Nobody"}, 1, "brivon: Nobody: no such person"},
      {{"person", "rm", "default", "Smith"}, 1, "no such person"},
      {{"person", "move", "default"}, 2, "unknown action"},
      {{"group", "add", "default", "Family", "--member", "Nobody"}, 1, "brivon: Nobody: no such person"},
      {{"group", "rm", "default", "Friends"}, 1, "brivon: Friends: no such group"},
      {{"group", "add", "default", std::string(40, 'g')}, 2, "a group name has 1 to 39 characters"},
      {{"group", "add", "default", "Ωmega"}, 2, "all in Windows-1252"},
      {{"dir", "export", "default", "x", "--layout", "tabs"}, 2, "unknown layout"},
      {{"dir", "import", "default", "x", "--csv", "--fields", "fax"}, 2, "--layout and --fields go with"},
      {{"person", "add", "Customers", "--first", "A"}, 1, "brivon: Customers: no such phone directory"},
  };
  for (const Row& r : rows) {
    const Outcome o = run(r.argv);
    EXPECT_EQ(o.exit, r.exit) << r.argv[0] << " " << r.argv[1] << ": " << o.err;
    EXPECT_NE(o.err.find(r.error), std::string::npos) << o.err;
  }
}

TEST_F(Phonebook, ImportCreatesASharedDirectoryOnlyForThoseWhoMay) {
  ok({"dir", "export", "default", file("all.csv"), "--csv"});
  // Without the right to manage shared directories the command ends with 77; the same file and
  // options then succeed for mbrown.
  const Outcome refused = run({"dir", "import", "Team book", file("all.csv"), "--csv", "--shared"});
  EXPECT_EQ(refused.exit, 77);
  EXPECT_NE(refused.err.find("Manage Shared Directories"), std::string::npos);
  const Outcome o = ok({"dir", "import", "Team book", file("all.csv"), "--csv", "--shared"}, "mbrown");
  EXPECT_NE(o.out.find("created shared directory _002"), std::string::npos) << o.out;
  // Members are counted apart from persons because they only refer to them: Jane, Peter and Anna
  // are the 3 persons, and Jane and Peter are also the 2 members of Family.
  EXPECT_NE(o.out.find("imported 3 persons, 1 groups and 2 members into _002"), std::string::npos) << o.out;
}

TEST_F(Phonebook, RefusedRecordsAreLeftOutAndCounted) {
  ok({"dir", "export", "default", file("all.txt"), "--layout", "comma", "--fields", "last name,first name"});
  struct Row {
    const char* fault;
    std::vector<std::string> argv;
    std::vector<std::string> errors;
  };
  // With after=1 the first write passes and later ones fail, so of the three persons Peter and
  // Anna are the 2 not written. Family lists Jane and Peter, which leaves 1 member without a
  // person.
  const Row rows[] = {
      // A group whose member list is refused keeps only its header.
      {"FB_READ_MEMBERS:status=5", {"dir", "export", "default", file("out.txt"), "--layout", "comma"},
       {"1 persons, groups or member lists left out"}},
      // Only Jane's record is taken: the member named like Peter finds no person of this import.
      {"FB_WRITE_PERSON:status=5,after=1",
       {"dir", "import", "Refusing", file("all.txt"), "--layout", "comma", "--fields", "last name,first name"},
       {"2 persons not written: A system error occurred while writing to the phone directory.",
        "1 members name no person of this import; skipped"}},
  };
  for (const Row& r : rows) {
    emulator::FaultPlan plan;
    ASSERT_TRUE(plan.add(r.fault));
    demo_.server().set_faults(plan);
    const Outcome o = run(r.argv);
    // The faults are lifted right after the run, so that the next row starts without them and the
    // listing at the end reads normally.
    demo_.server().set_faults({});
    EXPECT_EQ(o.exit, 1) << r.fault;
    for (const std::string& e : r.errors) EXPECT_NE(o.err.find(e), std::string::npos) << r.fault << ": " << o.err;
  }
  EXPECT_TRUE(read(file("out.txt")).ends_with("[Family]\r\n"));
  EXPECT_TRUE(has_row(ok({"persons", "Refusing"}).out, {"Family", "1", "Smith, Jane"}));
}

TEST_F(Phonebook, AConnectionLostMidImportIsAFailure) {
  ok({"dir", "export", "default", file("all.txt")});
  emulator::FaultPlan plan;
  // The first person is written and the connection drops at the second. A lost connection ends the
  // import, where a refused record would only be counted.
  ASSERT_TRUE(plan.add("FB_WRITE_PERSON:drop,after=1"));
  demo_.server().set_faults(plan);
  const Outcome o = run({"dir", "import", "default", file("all.txt")});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("the import broke off"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace brivon::cli
