// The failure rules of the administration module against the scripted peer.
#include <gtest/gtest.h>

#include "brivon/admin/admin.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::admin {
namespace {

}  // namespace
}  // namespace brivon::admin
