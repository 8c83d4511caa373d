// The family lists that tell which family a font registration added.
#include "engine/canvas/FontLoading.h"

#include "engine/canvas/tests/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Read before any test runs. The test of the installed names asserts it, since without the private
// fonts the list would depend on the machine.
const bool privateFonts = canvastest::privateFonts;

using List = std::vector<std::string>;

TEST(FontLoading, FindNewFontFamily) {
    struct Case {
        List before, after;
        const char* found;
    };
    // The result is the first name of the later list that the earlier one lacks, wherever it
    // stands. With none, a longer list gives its last name, and one of equal or shorter length
    // gives an empty string.
    const Case cases[] = {
        {{}, {}, ""},
        {{"A"}, {"A"}, ""},
        {{"A", "B"}, {"A"}, ""},
        {{}, {"N", "A"}, "N"},
        {{"A", "B"}, {"A", "N", "B"}, "N"},
        {{"A", "B"}, {"N", "A", "B"}, "N"},
        {{"A", "B"}, {"A", "B", "B"}, "B"}, // nothing new: the last name
        {{"a"}, {"a", "A"}, "A"},           // byte-for-byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::findNewFontFamily(c.before, c.after), c.found);
    }
}

TEST(FontLoading, FamilyNamesAreThePrivateSetSortedOnce) {
    ASSERT_TRUE(privateFonts);
    const List names = engine::collectFontFamilyNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // adjacent_find sees only neighbours, so it proves there are no duplicates because the list is
    // sorted.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Serif"), names.end());
    // rfind from position 0 can match only at the start, so this is a prefix test.
    for (const std::string& name : names) EXPECT_EQ(name.rfind("DejaVu", 0), 0u) << name;
    EXPECT_TRUE(engine::getRegisteredFontFamilies().empty());
}

} // namespace
