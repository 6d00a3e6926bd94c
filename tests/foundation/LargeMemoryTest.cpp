#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ULargeMemory.h"

using namespace qm;

TEST(LargeMemory, LargeAreasAreWholeHugePagesKeptForTheNextTable) {
    const std::size_t size = ULargeMemory::HugeFrom + 1;
    void* first = ULargeMemory::Allocate(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % ULargeMemory::HugePage, 0u);
    // The whole rounded area is ours.
    std::memset(first, 1, ULargeMemory::HugeRounded(size));
    ULargeMemory::Free(first, size);
    // A table of the same rounded size takes the kept area.
    void* again = ULargeMemory::Allocate(ULargeMemory::HugePage);
    EXPECT_EQ(again, first);
    ULargeMemory::Free(again, ULargeMemory::HugePage);

    void* small = ULargeMemory::Allocate(0);
    ASSERT_NE(small, nullptr);
    ULargeMemory::Free(small, 0);

    std::vector<int, ULargeMemory::TAllocator<int>> table(ULargeMemory::HugeFrom);
    table.back() = 7;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % ULargeMemory::HugePage, 0u);
}
