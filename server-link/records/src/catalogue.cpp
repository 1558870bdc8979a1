/*
 * Both lookups expand the message list into switch cases, so a repeated id fails to compile;
 * unknown ids give an empty view.
 */
#include "brivon/records/catalogue.h"

namespace brivon::link {

std::string_view sys_name(u32 id) {
  switch (id) {
#define SYS_MESSAGE(id, size, name) case id: return #name;
#include "brivon/records/messages.def"
    default: return {};
  }
}

std::string_view fb_name(u32 id) {
  switch (id) {
#define FB_MESSAGE(id, size, name) case id: return #name;
#include "brivon/records/messages.def"
    default: return {};
  }
}

}  // namespace brivon::link
