// The fax monitor's settings, the rules of its settings dialog, and the desktop tools it runs.
#include "brivon/faxmonitor/monitor_settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "brivon/faxmonitor/desktop_tools.h"
#include "brivon/platform/ini_file.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::faxmonitor {
namespace {

// The first read runs on an empty store and is still expected to leave the settings key behind.
// The write and second read then check the round trip, so the second half builds on the state of
// the first.
TEST(Settings, MissingValuesComeFromThisComputerAndItsUser) {
  platform::MemorySettingsStore store;
  MonitorSettings s = read_monitor_settings(store, "desk7", "averyveryverylongname");
  EXPECT_TRUE(store.key_exists(platform::kFaxMonitorSettingsKey));
  EXPECT_EQ(s.user_name, "averyveryverylo") << "15 characters, the width of the logon name";
  EXPECT_TRUE(s.server_name.empty());

  s.server_name = "DESK7";
  s.printer = FaxPrinter{"brivon-fax", "Brivon Fax", "brivon://FAXSRV"};
  s.mail_transport = true;
  ASSERT_TRUE(write_monitor_settings(store, s));
  // A different user name, ann, is passed in here: the name stored by the write must win over the
  // one offered as a default. The server was written as DESK7 and the computer is given as desk7,
  // so the match has to ignore case to give the dot.
  const MonitorSettings back = read_monitor_settings(store, "desk7", "ann");
  EXPECT_EQ(back.server_name, ".") << "this computer's own name";
  EXPECT_EQ(back.user_name, "averyveryverylo");
  EXPECT_EQ(back.printer, s.printer);
  EXPECT_TRUE(back.mail_transport);
}

// The section has a UserName line with nothing after the equals sign, and the user passed in, bob,
// is expected in its place. The foreign section above it is there to show that a write touches
// only its own section.
TEST(Settings, The16BitBuildKeepsThemInItsSectionOfBrivonIni) {
  testing::TempDir dir;
  const std::string ini = dir.write("brivon.ini",
                                    "[Brivon Settings]\nLogin=ann\n[FaxMonitor]\nServerName=FAXSRV\nUserName=\n"
                                    "Printer=fax,Generic,\\\\FAXSRV\\Brivon\nMailTransport=1\n");
  platform::IniSettingsStore store(ini, std::string(kIniFaxMonitorSection));
  MonitorSettings s = read_monitor_settings(store, "desk7", "bob");
  EXPECT_EQ(s.server_name, "FAXSRV");
  EXPECT_EQ(s.user_name, "bob");
  // The setting is split at its commas into queue, name and port. The extra parentheses keep the
  // macro from taking the commas inside the braces as its own argument separators.
  EXPECT_EQ(s.printer, (FaxPrinter{"fax", "Generic", "\\\\FAXSRV\\Brivon"}));
  EXPECT_TRUE(s.mail_transport);

  s.server_name = "OTHER";
  s.mail_transport = false;
  ASSERT_TRUE(write_monitor_settings(store, s));
  // The file is opened anew from its path, so the checks below see what reached the disk and not
  // what the store holds in memory.
  const platform::IniFile back(ini);
  EXPECT_EQ(back.get("FaxMonitor", "ServerName"), "OTHER");
  EXPECT_EQ(back.get("FaxMonitor", "UserName"), "bob");
  EXPECT_EQ(back.get("FaxMonitor", "MailTransport"), "0");
  EXPECT_EQ(back.get("Brivon Settings", "Login"), "ann") << "the client's section is left alone";
}

// One row of the table: what was typed and what must come of it. When notice is not 0 the kept
// part is never compared, so those rows leave it as {}.
struct EntryRow {
  const char* name;
  SettingsEntry typed;
  int notice;  // 0: kept
  KeptEntry kept;
};

class SettingsOk : public ::testing::TestWithParam<EntryRow> {};

TEST_P(SettingsOk, KeepsWhatTheFieldsHold) {
  auto r = accept_settings_entry(GetParam().typed, "desk7");
  if (GetParam().notice != 0) {
    // These must be ASSERTs: each branch goes on to use r as an error or as a value, which is only
    // valid once its state is known.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().id, GetParam().notice);
    return;
  }
  ASSERT_TRUE(r);
  EXPECT_EQ(r->server_name, GetParam().kept.server_name);
  EXPECT_EQ(r->user_name, GetParam().kept.user_name);
  EXPECT_EQ(r->password, GetParam().kept.password);
}

// In the row seventeen_of_server the two leading backslashes and the letters A to O make 17 typed
// characters; with the backslashes dropped, 15 remain and P to S are cut. The lambda turns each
// row's name into part of the test's name, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsOk,
    ::testing::Values(
        EntryRow{"backslashes_dropped", {"\\\\FAXSRV", "ANN", "pw", false}, 0, {"FAXSRV", "ANN", "pw", false}},
        EntryRow{"own_computer", {"\\\\DESK7", "ANN", "", false}, 0, {".", "ANN", "", false}},
        EntryRow{"seventeen_of_server", {"\\\\ABCDEFGHIJKLMNOPQRS", "A", "", false}, 0, {"ABCDEFGHIJKLMNO", "A", "", false}},
        // The logon's fields hold 15 characters, not 16.
        EntryRow{"fifteen_of_user_and_password",
                 {"S", "ABCDEFGHIJKLMNOP", "0123456789abcdefg", false}, 0, {"S", "ABCDEFGHIJKLMNO", "0123456789abcde", false}},
        EntryRow{"no_server", {"\\\\", "ANN", "", false}, kStrNoServerName, {}},
        EntryRow{"no_user", {"FAXSRV", "", "", false}, kStrNoUserName, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both spellings of a fax port count, the URI and the share path, while a bare scheme with no
// server after it does not.
TEST(FaxPrinter, OnlyAQueueOnTheFaxPortIsAFaxPrinter) {
  EXPECT_TRUE(is_fax_port("brivon://FAXSRV"));
  EXPECT_TRUE(is_fax_port("\\\\FAXSRV\\Brivon"));
  EXPECT_FALSE(is_fax_port("ipp://printer.local/ipp/print"));
  EXPECT_FALSE(is_fax_port("socket://10.0.0.5:9100"));
  EXPECT_FALSE(is_fax_port("brivon:"));
  EXPECT_EQ(parse_printer_setting("fax,Brivon Fax,brivon://FAXSRV"),
            (FaxPrinter{"fax", "Brivon Fax", "brivon://FAXSRV"}));
  EXPECT_EQ(parse_printer_setting("fax only"), std::nullopt);
  EXPECT_EQ(printer_display({"fax", "", "brivon://FAXSRV"}), "fax on brivon://FAXSRV");
  // This reverses the own_computer row above: the stored dot is shown as the computer's name, in
  // capitals and behind two backslashes.
  EXPECT_EQ(server_field_text(".", "desk7"), "\\\\DESK7");
}

// Three lines give two queues, as the last line names no device. The laser queue is kept although
// its port is no fax port, so choosing fax printers is left to the caller. The devices contain
// colons themselves and must still come back whole.
TEST(FaxPrinter, QueuesFromLpstat) {
  const auto queues = parse_lpstat_devices(
      "device for brivon-fax: brivon://faxsrv\ndevice for laser: ipp://10.0.0.5/ipp/print\nno default destination\n");
  ASSERT_EQ(queues.size(), 2u);
  EXPECT_EQ(queues[0], (FaxPrinter{"brivon-fax", "", "brivon://faxsrv"}));
  EXPECT_EQ(queues[1].device, "ipp://10.0.0.5/ipp/print");
}

// The desktop's programs run without a shell, their arguments as given: stand-ins on PATH record
// what they were handed.
TEST(DesktopTools, ArgumentsReachTheProgramsAsTheyAre) {
  brivon::testing::TempDir dir;
  const std::string log = dir / "args.log";
  // Each script logs every argument in brackets on its own line, so a split or joined argument
  // would show. All three also print one line in lpstat's format with the locale they were run in,
  // which the last check reads.
  for (const char* tool : {"lp", "xdg-email", "lpstat"}) {
    const std::string script = dir.write(tool, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> " + log +
                                                    "; done\necho \"device for fax: brivon://$LC_ALL\"\n");
    ::chmod(script.c_str(), 0700);
  }
  // The test folder goes first so that its scripts are found before installed programs. The null
  // check is needed because a std::string must not be built from a null pointer.
  const char* old_path = std::getenv("PATH");
  brivon::testing::ScopedEnv path("PATH", (dir.path() + ":" + (old_path ? old_path : "")).c_str());

  LpPrintQueue lp;
  // The title starts with a dash and holds a semicolon: the expected "--" before it stops lp from
  // reading it as an option, and it must arrive as one argument.
  ASSERT_TRUE(lp.print({"brivon-fax", "", "brivon://FAXSRV"}, "-o evil; rm x.txt"));
  XdgEmailMailer mail;
  EXPECT_TRUE(mail.send_documents({"/a b.txt", "/c.txt"}));
  // The log is read before list_print_queues() runs, because the lpstat script appends its own
  // arguments to the same file.
  const auto text = brivon::testing::read_file(log);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "[-d]\n[brivon-fax]\n[--]\n[-o evil; rm x.txt]\n[--attach]\n[/a b.txt]\n[--attach]\n[/c.txt]\n");
  const auto queues = list_print_queues();
  ASSERT_EQ(queues.size(), 1u);
  EXPECT_EQ(queues[0].device, "brivon://C") << "lpstat runs in the C locale, so its lines can be read";
}

}  // namespace
}  // namespace brivon::faxmonitor
