#pragma once
// Expected outputs checked in beside the tests: images and texts a test
// compares its result with. A test whose result differs, or every test when
// UPDATE_GOLDENS=1 is set, leaves its actual result in the build's
// golden-actual/ folder under the expected file's path in the source tree;
// scripts/promote-goldens copies them over the expected files after a look.

#include <string>

namespace testsupport {

// Compares the PNG file `png` with the expected PNG `path` (relative to the
// source tree): same size, and no channel of any pixel further apart than
// `tolerance`. A difference is a test failure that says where and how much.
bool expectMatchesGolden(const std::string& png, const std::string& path, int tolerance);
// The same for a text, which must match exactly.
bool expectMatchesGoldenText(const std::string& text, const std::string& path);

} // namespace testsupport
