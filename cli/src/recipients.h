// Recipients of brivon send named by --to: persons and groups of a phone directory.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/directory/person.h"
#include "brivon/scheduling/schedule.h"
#include "client.h"

namespace brivon::cli {

// Each name is a person ("First Last", "Last, First", or one of first name, last name and
// company when nothing matches whole) or a group, which stands for its members; case is ignored.
// A person reached twice is sent to once. False, after the error line (an unknown or ambiguous
// name with its candidates, an unreadable directory or group), when a name does not give persons.
// Characters of a UTF-8 text, and whether it holds a control character.
size_t characters(std::string_view utf8);
bool has_control(std::string_view text);

// Usage problems of the recipient options (-d, --to, --dir, --name, --company, --billing,
// --subject) of a command; the first one is reported.
bool check_recipient_options(const Options& o, std::string_view command, std::ostream& err);
// The recipient entries of the -d numbers (with --name, --company and --billing) and of the
// persons --to named, in that order.
std::vector<scheduling::Recipient> recipients_of(const Options& o, const std::vector<directory::Person>& persons);

bool persons_named(Client& client, const std::string& directory, const std::vector<std::string>& names,
                   std::vector<directory::Person>& persons, std::ostream& err);

}  // namespace brivon::cli
