// vCard and CSV files of any content: each reader must end cleanly with a plan or an error, and a
// plan must write back out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brivon/directory_io/address_book.h"

using namespace brivon;
using namespace brivon::directory_io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(bytes + 1), size - 1);
  auto plan = (bytes[0] & 1) ? read_csv(text) : read_vcards(text);
  if (!plan) return 0;
  Book book;
  book.persons = plan->persons;
  for (size_t i = 0; i < book.persons.size(); ++i) book.persons[i].id = u16(i + 1);
  for (const PlanGroup& g : plan->groups) {
    BookGroup bg{g.name, {}};
    for (const auto& m : g.members)
      if (!m.empty()) bg.members.push_back(book.persons.at(m.front()));
    book.groups.push_back(std::move(bg));
  }
  (void)write_csv(book);
  (void)write_vcards(book, (bytes[0] & 2) ? VCardVersion::V4 : VCardVersion::V3);
  return 0;
}
