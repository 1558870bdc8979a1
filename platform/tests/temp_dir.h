// The shared test helpers under this module's test namespace.
#pragma once

#include "brivon/testing/temp_dir.h"

namespace brivon::platform::testing {
using brivon::testing::ScopedEnv;
using brivon::testing::TempDir;
}  // namespace brivon::platform::testing
