// What the browse list lists on this platform: one network whose one domain holds the servers
// that have pipes under the pipe root, plus the servers the user named in the settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brivon/serverpick/pick_core.h"

namespace brivon::serverpick {

inline constexpr std::string_view kNetworkName = "Brivon Network";
inline constexpr std::string_view kDomainName = "WORKGROUP";
// Text value in the client settings key: server names separated by ";" or ",".
inline constexpr std::string_view kKnownServersValue = "Known Servers";

class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  // The list as first shown: networks, this network expanded to its domains, this domain expanded
  // to its computers, in display order.
  virtual std::vector<BrowseItem> initial() = 0;
  // The children of a container, in any order (the list sorts them).
  virtual std::vector<BrowseItem> children(const BrowseItem& container) = 0;
};

// Names of the servers with a system pipe ("brivon" socket) under root, folder names as they are.
std::vector<std::string> servers_under(const std::string& root);
// Valid server names of a "Known Servers" text, trimmed, "." replaced by this machine's name.
std::vector<std::string> parse_known_servers(std::string_view text);

class PipeRootBrowse : public BrowseSource {
 public:
  PipeRootBrowse(std::string root, std::string known_servers);
  std::vector<BrowseItem> initial() override;
  std::vector<BrowseItem> children(const BrowseItem& container) override;

 private:
  std::vector<BrowseItem> computers();
  std::string root_;
  std::string known_;
};

}  // namespace brivon::serverpick
