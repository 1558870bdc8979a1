// Import files of any content in the exchange layouts: the reader must end cleanly with a plan or
// an error, and a plan must write back out.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "brivon/directory_io/layouts.h"

using namespace brivon;
using namespace brivon::directory_io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the field selection: its low three bits how many, the next bit the order.
  const size_t count = bytes[0] & 7;
  std::vector<Field> fields(kAllFields.begin(), kAllFields.begin() + count + 1);
  if (bytes[0] & 8) fields.assign(fields.rbegin(), fields.rend());
  const std::string_view file(reinterpret_cast<const char*>(bytes + 1), size - 1);
  auto plan = read_layout(file, fields);
  if (!plan) return 0;
  Book book;
  book.persons = plan->persons;
  for (const PlanGroup& g : plan->groups) {
    BookGroup bg{g.name, {}};
    for (const auto& m : g.members)
      if (!m.empty()) bg.members.push_back(plan->persons.at(m.front()));
    book.groups.push_back(std::move(bg));
  }
  (void)write_layout(book, fields, Layout(bytes[0] >> 4 & 3));
  return 0;
}
