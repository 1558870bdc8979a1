// brivon report in-process against the demonstration emulator and its "Daily Activity" report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_test_support.h"
#include "demo_server.h"

namespace brivon::cli {
namespace {

using testing::DemoServer;

class ReportCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new DemoServer;
    auto started = demo_->start();
    ASSERT_TRUE(started) << started.error().text();
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }
  static inline DemoServer* demo_ = nullptr;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(ReportCommand, PrintsRowsWithDailySubtotals) {
  const auto list = demo_->run("admin", {"report"});
  ASSERT_EQ(list.exit, 0) << list.err;
  EXPECT_EQ(list.out, "Daily Activity\n");

  const auto run = demo_->run("admin", {"report", "daily activity"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const auto lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0], "Daily Activity");
  EXPECT_TRUE(lines[1].starts_with("Actual")) << lines[1];
  EXPECT_NE(lines[1].find("Recipient"), std::string::npos);
  size_t totals = 0, rows = 0;
  for (size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].starts_with("Totals for: ")) ++totals;
    else if (!lines[i].empty()) ++rows;
  }
  EXPECT_GE(totals, 1u);
  EXPECT_GT(rows, 0u);
  // The last line totals the last day; a day's subtotal follows its rows.
  EXPECT_EQ(lines.back().rfind("Totals for: ", 0), 0u) << run.out;
  EXPECT_NE(lines.back().find(lines[lines.size() - 3].substr(0, 9)), std::string::npos) << run.out;

  // The same rows again, written whole to the file the user named.
  const std::string path = demo_->folder() + "/daily.csv";
  const auto csv = demo_->run("admin", {"report", "Daily Activity", "--csv", path});
  ASSERT_EQ(csv.exit, 0) << csv.err;
  std::ifstream f(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), {});
  size_t records = 0;
  for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++records;
  EXPECT_EQ(records, rows);
  EXPECT_EQ(bytes.front(), '"');
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

TEST_F(ReportCommand, Refusals) {
  struct Row {
    const char* user;
    std::vector<std::string> argv;
    int exit;
    const char* err_has;
  };
  const Row rows[] = {
      {"jsmith", {"report"}, 77, "Reporting right"},
      {"admin", {"report", "No Such Report"}, 1, "no such report"},
      {"admin", {"report", "Daily Activity", "out.csv"}, 2, "only with --csv"},
      {"admin", {"report", "Daily Activity", "--csv"}, 2, "--csv needs"},
      {"admin", {"report", "Daily Activity", "--layout", "fixed"}, 2, ""},
  };
  for (const Row& r : rows) {
    const auto got = demo_->run(r.user, r.argv);
    EXPECT_EQ(got.exit, r.exit) << r.argv.back() << ": " << got.err;
    EXPECT_NE(got.err.find(r.err_has), std::string::npos) << got.err;
  }
}

}  // namespace
}  // namespace brivon::cli
