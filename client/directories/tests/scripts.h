// Server answers for the directory window's requests, in the order the window sends them.
#pragma once

#include <string>
#include <vector>

#include "brivon/records/catalogue.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::client::testing {

using brivon::testing::chars;
using brivon::testing::ScriptedLink;

struct Listed {
  std::string file;         // as SYS_FIND_FILE names it, "_001.PER"
  std::string description;  // empty: the directory cannot be opened
};

// One enumeration: a reply per name, then the refusal that ends it.
inline void script_find(ScriptedLink& w, const std::vector<Listed>& found) {
  for (const Listed& l : found) w.sys.answer(link::SYS_FIND_FILE, {{16, chars(l.file)}});
  w.sys.refuse(link::SYS_FIND_FILE, 18);
}

// The listing: the shared pass, then the private pass, each description read read-only.
inline void script_listing(ScriptedLink& w, const std::vector<Listed>& shared, const std::vector<Listed>& own) {
  script_find(w, shared);
  script_find(w, own);
  for (const auto* pass : {&shared, &own}) {
    for (const Listed& l : *pass) {
      if (l.description.empty()) {
        w.fb.refuse(link::FB_OPEN_DIRECTORY, 2);
        continue;
      }
      w.fb.answer(link::FB_OPEN_DIRECTORY)
          .answer(link::FB_READ_DIRECTORY_INFO, {{14, chars(l.description)}})
          .answer(link::FB_CLOSE_DIRECTORY);
    }
  }
}

// The user's record as SYS_GET_USER answers it, with a default-directory field.
inline std::vector<brivon::testing::Patch> user_reply(const std::string& default_field) {
  return {{16, {0x00, 0x00, 0x00, 0x00}}, {20, chars("JSMITH")}, {116, chars(default_field)}};
}

inline void script_user_rewrite(ScriptedLink& w, const std::string& default_field) {
  w.sys.answer(link::SYS_GET_USER, user_reply(default_field)).answer(link::SYS_PUT_USER);
}

inline void script_deletes(ScriptedLink& w) {
  for (int i = 0; i < 4; ++i) w.fb.answer(link::FB_DELETE_FILE);
}

}  // namespace brivon::client::testing
