// The report definition record: offsets typed in from the layout, the new definition's values,
// and what decoding makes of damaged or foreign values.
#include <gtest/gtest.h>

#include "brivon/reports/definition.h"

namespace brivon::reports {
namespace {

TEST(ReportDefinition, NewDefinitionAndRecordOffsets) {
  ReportDefinition def;
  EXPECT_EQ(def.flags, 0xC7u);
  EXPECT_EQ(def.point_size, 10u);
  EXPECT_EQ(def.sort, 1u);
  EXPECT_EQ(def.export_format, 0u);

  def.id = 0x01020304;
  def.sort = kFieldUser | link::kReportDescending;
  def.fields = {kFieldUser, kFieldPages, kFieldActual};
  def.title = "Weekly";
  def.export_file = "week.txt";
  def.font = "Courier";
  const std::vector<u8> r = encode_definition(def);
  ASSERT_EQ(r.size(), 396u);
  EXPECT_EQ(std::vector<u8>(r.begin() + 12, r.begin() + 32),
            (std::vector<u8>{4, 3, 2, 1 /*id*/, 0xC7, 0, 0, 0 /*flags*/, 0, 0, 0, 0 /*format*/, 10, 0, 0, 0 /*points*/,
                             3, 0x80, 0, 0 /*sort*/}));
  EXPECT_EQ(std::vector<u8>(r.begin() + 44, r.begin() + 60),
            (std::vector<u8>{3, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[172])), "Weekly");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[252])), "week.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[332])), "Courier");
  EXPECT_EQ(decode_definition(r), def);
}

TEST(ReportDefinition, DecodeKeepsOnlyWhatTheScreensCanShow) {
  std::vector<u8> r(396, 0);
  put(r, link::ReportRec::point_size, 30);
  put(r, link::ReportRec::sort, 7 | link::kReportDescending);  // Pages Sent is no sort choice
  put(r, link::ReportRec::export_format, 9);
  const u32 fields[] = {3, 99, 3, 1};
  for (size_t i = 0; i < 4; ++i) put_u32le(r, 44 + 4 * i, fields[i]);
  ReportDefinition def = decode_definition(r);
  EXPECT_EQ(def.point_size, 10u);
  EXPECT_EQ(def.sort, kFieldScheduled | link::kReportDescending);
  EXPECT_EQ(def.export_format, kExportNone);
  EXPECT_EQ(def.fields, (std::vector<u32>{3, 1}));

  // At most fifteen fields, and the list ends at 0 even when numbers follow.
  for (size_t i = 0; i < 32; ++i) put_u32le(r, 44 + 4 * i, u32(i % 15 + 1));
  EXPECT_EQ(decode_definition(r).fields.size(), 15u);
  put_u32le(r, 44 + 4 * 2, 0);
  EXPECT_EQ(decode_definition(r).fields.size(), 2u);

  EXPECT_EQ(definition_problem(def), std::string(kTextNoTitle));
  def.title = "  ";
  EXPECT_TRUE(definition_problem(def));
  def.title = "Daily";
  EXPECT_FALSE(definition_problem(def));
  EXPECT_EQ(sort_name(kFieldRecipient), "Recipient");
  EXPECT_EQ(sort_name(kFieldPages), "");
  EXPECT_EQ(field_info(kFieldRecipient).width, 32u);
}

}  // namespace
}  // namespace brivon::reports
