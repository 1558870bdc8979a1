// gadget16 names its entry points in capitals only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "brivon/controls/gadget.h"

namespace {

TEST(Gadget16, EntryPointsAreExportedInCapitals) {
  EXPECT_NE(::dlsym(RTLD_DEFAULT, "CTLFXREGISTER"), nullptr);
  EXPECT_NE(::dlsym(RTLD_DEFAULT, "CTLFXUNREGISTER"), nullptr);
  EXPECT_EQ(::dlsym(RTLD_DEFAULT, "CtlFxRegister"), nullptr);
}

}  // namespace
