#include "base/tryreading.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace ruko;

namespace {

TEST(TryReading, GivesWhatTheReaderReturnsOrNothingWhenItRaisesDamage)
{
    EXPECT_EQ(TryReading([] { return 7; }), std::optional<int>(7));
    EXPECT_EQ(TryReading([]() -> int { RaiseError("damaged"); }), std::nullopt);
    // A value that only moves comes through whole.
    std::optional<std::unique_ptr<int>> owned = TryReading([] { return std::make_unique<int>(3); });
    ASSERT_TRUE(owned && *owned);
    EXPECT_EQ(**owned, 3);
    // Only damage is a value: other failures go on.
    EXPECT_THROW(TryReading([]() -> int { throw std::runtime_error("not damage"); }), std::runtime_error);
}

} // namespace
