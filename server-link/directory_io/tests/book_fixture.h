// A small book for the exchange tests: two persons (one with accented letters), a group holding
// both and a group without members.
#pragma once

#include <array>
#include <string>

#include "brivon/directory_io/exchange.h"

namespace brivon::directory_io::testing {

inline directory::Person person(u16 id, std::array<std::string, 8> values) {
  directory::Person p;
  p.id = id;
  for (size_t i = 0; i < kAllFields.size(); ++i) field_value(p, kAllFields[i]) = values[i];
  return p;
}

inline std::array<std::string, 8> values_of(const directory::Person& p) {
  std::array<std::string, 8> v;
  for (size_t i = 0; i < kAllFields.size(); ++i) v[i] = field_value(p, kAllFields[i]);
  return v;
}

inline Book small_book() {
  Book b;
  b.persons.push_back(person(1, {"Smith", "John", "Acme", "B-1", "", "555-0101", "555-0102", ""}));
  b.persons.push_back(person(2, {"Müller", "Jörg", "Café Zürich", "", "", "555-0201", "", ""}));
  b.groups.push_back({"Sales", {b.persons[0], b.persons[1]}});
  b.groups.push_back({"Empty", {}});
  return b;
}

// Group names and their members as person positions (first candidate), for comparing plans.
inline std::vector<std::pair<std::string, std::vector<size_t>>> groups_of(const ImportPlan& plan) {
  std::vector<std::pair<std::string, std::vector<size_t>>> out;
  for (const PlanGroup& g : plan.groups) {
    std::vector<size_t> members;
    for (const auto& m : g.members) members.push_back(m.empty() ? SIZE_MAX : m.front());
    out.emplace_back(g.name, members);
  }
  return out;
}

}  // namespace brivon::directory_io::testing
