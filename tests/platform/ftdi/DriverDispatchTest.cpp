/*
 * Checks the FT_ driver calls with no backend set, and the listing flags that are refused.
 */
#include <gtest/gtest.h>

#include "platform/ftdi/Ftdi.h"
#include "platform/ftdi/FtdiBackend.h"

namespace {

TEST(DriverDispatchTest, WithoutBackendTheMachineHasNoPorts)
{
    kiv::ftdi::setBackend(nullptr);
    // Starts at 99 so that the 0 below proves the call wrote it; `n` starts at 7 for the same
    // reason.
    std::uint32_t count = 99;
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 0u);
    FT_HANDLE h = nullptr;
    EXPECT_NE(FT_Open(0, &h), FT_OK);
    EXPECT_EQ(FT_Close(nullptr), FT_INVALID_HANDLE);
    std::uint32_t n = 7;
    std::uint8_t byte = 'c';
    EXPECT_NE(FT_Write(nullptr, &byte, 1, &n), FT_OK);
    EXPECT_EQ(n, 0u);
}

TEST(DriverDispatchTest, UnknownListFlagsAreRejected)
{
    std::uint32_t value = 0;
    EXPECT_EQ(FT_ListDevices(&value, nullptr, 0), FT_INVALID_PARAMETER);
    // An index alone does not say what to return for it.
    EXPECT_EQ(FT_ListDevices(nullptr, &value, FT_LIST_BY_INDEX), FT_INVALID_PARAMETER);
}

}  // namespace
