// Recipients of brivon send named by --to: persons and groups of a phone directory.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "brivon/directory/person.h"
#include "client.h"

namespace brivon::cli {

// Each name is a person ("First Last", "Last, First", or one of first name, last name and
// company when nothing matches whole) or a group, which stands for its members; case is ignored.
// A person reached twice is sent to once. False, after the error line (an unknown or ambiguous
// name with its candidates, an unreadable directory or group), when a name does not give persons.
bool persons_named(Client& client, const std::string& directory, const std::vector<std::string>& names,
                   std::vector<directory::Person>& persons, std::ostream& err);

}  // namespace brivon::cli
