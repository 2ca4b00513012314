#include "main/mac_vigilo_manager.h"

#include "gtest/gtest.h"

namespace {

TEST(MacVigiloManagerTest, Placeholder) {}

}  // namespace
