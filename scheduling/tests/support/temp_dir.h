// The shared test helpers under this module's test namespace.
#pragma once

#include "brivon/testing/temp_dir.h"

namespace brivon::scheduling::testing {
using brivon::testing::TempDir;
}  // namespace brivon::scheduling::testing
