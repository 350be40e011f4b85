#include "stg.h"
#include "core/faultplan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

TEST(StgTest, AllocationsAreAlignedDistinctAndSurviveGrowth) {
    stg_area_t area = stg_create_area(64);
    ASSERT_NE(area, nullptr);
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    // The sizes lie around the 64 bytes given to the area: 64 equals it, 100 and 5000 exceed it,
    // and 0 must still give a block.
    for (size_t size : {1u, 7u, 64u, 0u, 100u, 5000u, 3u, 64u}) {
        auto* p = static_cast<unsigned char*>(stg_alloc(area, size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        // Fills each block with its own index, so an overlap shows up as a foreign number.
        std::memset(p, static_cast<int>(blocks.size()), size);
        blocks.emplace_back(p, size);
    }
    // Nothing was overwritten by later allocations.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = 0; j < blocks[i].second; ++j) ASSERT_EQ(blocks[i].first[j], i) << i;
    // Catches a zero-sized block sharing its neighbour's address, which the content check cannot
    // see.
    std::set<unsigned char*> distinct;
    for (auto& b : blocks) distinct.insert(b.first);
    EXPECT_EQ(distinct.size(), blocks.size());

    char* copy = stg_area_strdup(area, "text in the area");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text in the area");
    stg_delete_area(&area);
    EXPECT_EQ(area, nullptr);
    stg_delete_area(&area);  // a second delete does nothing
}

TEST(StgTest, EmptiedAreaStaysUsable) {
    for (int keep : {1, 0}) {
        stg_area_t area = stg_create_area(4096);
        ASSERT_NE(area, nullptr);
        // Ten blocks of 1000 bytes outgrow the 4096 asked for, so the area has grown before it is
        // emptied.
        for (int i = 0; i < 10; ++i) ASSERT_NE(stg_alloc(area, 1000), nullptr);
        stg_free_area(area, keep);
        char* p = stg_area_strdup(area, "again");
        ASSERT_NE(p, nullptr) << keep;
        EXPECT_STREQ(p, "again");
        stg_delete_area(&area);
    }
}

TEST(StgTest, NullArgumentsAndHeapCalls) {
    EXPECT_EQ(stg_alloc(nullptr, 8), nullptr);
    EXPECT_EQ(stg_area_strdup(nullptr, "x"), nullptr);
    stg_free_area(nullptr, 1);
    stg_delete_area(nullptr);
    stg_area_t area = stg_create_area(0);  // default block size
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(stg_area_strdup(area, nullptr), nullptr);
    stg_delete_area(&area);

    char* s = stg_strdup("heap");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "heap");
    stg_free(s);
    EXPECT_EQ(stg_strdup(nullptr), nullptr);
    void* m = stg_malloc(0);
    // C's malloc may answer null for size 0; this call must not.
    EXPECT_NE(m, nullptr);
    stg_free(m);
    stg_free(nullptr);
}
