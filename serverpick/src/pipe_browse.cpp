/*
 * Builds the browse list from the pipe servers found under a root plus a given list of known
 * names. PipeRootBrowse shows them as one network holding one domain holding the computers;
 * initial() returns that tree fully open, and children() answers for a single container when it is
 * opened again.
 */
#include "brivon/serverpick/pipe_browse.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "brivon/base/text.h"
#include "brivon/platform/pipe_path.h"

namespace brivon::serverpick {

namespace {

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (equals_ignore_case(n, name)) return true;
  }
  return false;
}

std::string trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::vector<std::string> servers_under(const std::string& root) { return platform::list_pipe_servers(root); }

std::vector<std::string> parse_known_servers(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // Text that ends in a separator yields one more, empty piece, which is skipped like the blank
  // ones: "alpha; ,\\beta;" gives alpha and beta.
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(";,", at);
    if (end == std::string_view::npos) end = text.size();
    std::string name = strip_backslashes(trim(text.substr(at, end - at)));
    // Replaced before the duplicate check, so the local host is not listed twice when it is also
    // given by name.
    if (name == ".") name = platform::local_host_name();
    if (!name.empty() && platform::check_server_name(name) && !contains_name(out, name)) out.push_back(name);
    at = end + 1;
  }
  return out;
}

PipeRootBrowse::PipeRootBrowse(std::string root, std::string known_servers)
    : root_(std::move(root)), known_(std::move(known_servers)) {}

std::vector<BrowseItem> PipeRootBrowse::computers() {
  std::vector<std::string> names = servers_under(root_);
  for (std::string& known : parse_known_servers(known_)) {
    // Names found under the root go in first, so their spelling wins over a known name that
    // differs only in case.
    if (!contains_name(names, known)) names.push_back(std::move(known));
  }
  std::vector<BrowseItem> out;
  out.reserve(names.size());
  for (std::string& n : names) out.push_back(BrowseItem{ItemKind::Computer, kLevelComputer, std::move(n), {}});
  sort_by_name(out);
  return out;
}

std::vector<BrowseItem> PipeRootBrowse::initial() {
  BrowseList list;
  list.assign({BrowseItem{ItemKind::NetworkCollapsed, kLevelNetwork, std::string(kNetworkName), {}}});
  list.insert_children(0, {BrowseItem{ItemKind::DomainCollapsed, kLevelDomain, std::string(kDomainName), {}}});
  // Index 1 is the domain that the call above has just inserted, so the two calls cannot be
  // swapped.
  list.insert_children(1, computers());
  return list.items();
}

std::vector<BrowseItem> PipeRootBrowse::children(const BrowseItem& container) {
  if (container.level == kLevelNetwork && container.name == kNetworkName) {
    return {BrowseItem{ItemKind::DomainCollapsed, kLevelDomain, std::string(kDomainName), {}}};
  }
  if (container.level == kLevelDomain && container.name == kDomainName) return computers();
  return {};
}

}  // namespace brivon::serverpick
