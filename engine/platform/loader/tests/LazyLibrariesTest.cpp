// A set of libraries opened together, and the one line told when one is missing.

#include "engine/platform/loader/LazyLibraries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using engine::platform::LazyLibraries;

TEST(LazyLibraries, FunctionsOfEachLibraryAreFoundByIndex) {
    const LazyLibraries set("maths and threads", {"libm.so.6", "libc.so.6"});
    EXPECT_EQ(set.error(), "");
    const auto cosine = reinterpret_cast<double (*)(double)>(set.symbol(0, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    const auto length = reinterpret_cast<size_t (*)(const char*)>(set.symbol(1, "strlen"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_EQ(set.symbol(0, "no_such_function_here"), nullptr);
    EXPECT_EQ(set.symbol(2, "cos"), nullptr); // past the set
}

TEST(LazyLibraries, AMissingLibraryFailsTheWholeSetWithOneLine) {
    testing::internal::CaptureStderr();
    const LazyLibraries set("Widgets", {"libm.so.6", "libno-such-widgets.so.9"});
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(set.error().find("libno-such-widgets.so.9"), std::string::npos) << set.error();
    EXPECT_EQ(told, "Widgets is not available: " + set.error() + "\n");
    // Even the library that opened gives nothing: callers see one state.
    EXPECT_EQ(set.symbol(0, "cos"), nullptr);
    EXPECT_EQ(set.symbol(1, "anything"), nullptr);
}

// A set defined the way the entry-point files define theirs.
LAZY_LIBRARY(mathsSymbol, mathsAvailable, "maths", "libm.so.6")

// Stands for a thread that ends with the process, after the static objects
// made later than it are gone.
struct CallsAtItsEnd {
    ~CallsAtItsEnd() {
        const auto cosine = reinterpret_cast<double (*)(double)>(mathsSymbol("cos"));
        if (cosine == nullptr || cosine(0.0) != 1.0) std::_Exit(3);
    }
};

TEST(LazyLibraries, ASetStillAnswersAfterTheStaticObjectsAreDestroyed) {
    EXPECT_EXIT(
        {
            static CallsAtItsEnd caller;
            (void)caller;
            ASSERT_TRUE(mathsAvailable(nullptr));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
