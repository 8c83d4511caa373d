/*
 * Checks that the name hash is repeatable, agrees between its overloads and tells the tried names
 * apart.
 */
#include "engine/renderer/gfx/NameHash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using engine::renderer::hashName;

TEST(NameHash, EmptyNameGivesTheSeedConstant) { EXPECT_EQ(hashName(""), 0x9ae16a3b2f90404fULL); }

TEST(NameHash, EveryLengthBranchIsStableAndSpreads) {
    // Lengths 1..200 walk the 0-16, 17-32, 33-64 and long-block paths.
    std::set<uint64_t> seen;
    std::string name;
    for (int len = 1; len <= 200; ++len) {
        // Grows the name by one letter a round, so every name is a prefix of the next.
        name.push_back(static_cast<char>('a' + len % 26));
        const uint64_t h = hashName(name);
        EXPECT_EQ(h, hashName(name.c_str(), name.size()));
        seen.insert(h);
    }
    // A set drops duplicates, so 200 entries mean no two lengths collided.
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_NE(hashName("a_position"), hashName("a_color"));
    EXPECT_EQ(hashName(std::string("u_texture")), hashName("u_texture"));
}
