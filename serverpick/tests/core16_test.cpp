// The OK rules of the 16-bit build's dialog.
#include <gtest/gtest.h>

#include <string>

#include "brivon/serverpick/pick16_core.h"
#include "brivon/serverpick/pick_core.h"

namespace brivon::serverpick {
namespace {

TEST(Pick16Core, PrefillIsTheInitialNameInCapitals) {
  // Input with and without leading backslashes must meet in one result, because prefill16 strips
  // them before adding its own pair.
  EXPECT_EQ(prefill16("faxsrv"), "\\\\FAXSRV");
  EXPECT_EQ(prefill16("\\\\FaxSrv"), "\\\\FAXSRV");
}

TEST(Pick16Core, OkCutsToTheBufferAndStoresTheLengthWithoutTerminator) {
  struct Row {
    std::string field;
    bool tick;
    std::uint32_t capacity;
    std::uint32_t result;
    std::string stored;
  } rows[] = {
      {"faxsrv", false, 32, kPicked, "\\\\faxsrv"},
      {"\\\\faxsrv", true, 32, kPickedSaveDefault, "\\\\faxsrv"},
      {"faxsrv", false, 6, kPicked, "\\\\fax"},     // cut, where the 32-bit build answers 234
      {"fax\xc3\xa9", false, 6, kPicked, "\\\\fax"},  // never half a character
      {"", true, 32, kCancelled, ""},
  };
  for (const Row& r : rows) {
    char buffer[64] = {};
    // An in-out argument, so it is set again for each row. It is the capacity finish_ok16 is told;
    // the real buffer has 64 bytes.
    std::uint32_t length = r.capacity;
    EXPECT_EQ(finish_ok16(r.field, r.tick, buffer, &length), r.result) << r.field;
    // Cancelling returns before anything is written, so buffer and length still hold their
    // starting values.
    if (r.result == kCancelled) continue;
    EXPECT_EQ(std::string(buffer), r.stored) << r.field;
    EXPECT_EQ(length, r.stored.size()) << r.field;
  }
  // A null buffer is refused even though the length is not 0.
  std::uint32_t length = 8;
  EXPECT_EQ(finish_ok16("faxsrv", false, nullptr, &length), kSetupFailed);
}

}  // namespace
}  // namespace brivon::serverpick
