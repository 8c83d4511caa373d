/*
 * Compares a test's image or text with the expected file in the source tree and reports any
 * difference as a non-fatal test failure. Images are decoded to RGBA and compared pixel by pixel
 * within a tolerance, texts byte for byte. On a mismatch, or before comparing when updating is on,
 * the actual result is written under the golden output folder, and the failure message names where
 * it went.
 */
#include "tests/support/Golden.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {
namespace {

struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Any PNG as 8-bit RGBA; the error says why it could not be read.
bool readPng(const std::string& path, Pixels* out, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header; the size it finds is needed to allocate the buffer before the pixels
    // are decoded.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return false;
    }
    // Asking for RGBA makes libpng convert grey, palette and 16-bit files, so both images compare
    // channel by channel whatever their storage.
    image.format = PNG_FORMAT_RGBA;
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    out->width = image.width;
    out->height = image.height;
    return true;
}

bool updating() {
    const char* update = std::getenv("UPDATE_GOLDENS");
    // Only the exact value "1" counts; "0", "true" or an empty value leave updating off.
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// Leaves the actual result where scripts/promote-goldens looks for it.
std::string keepActual(const std::string& content, const std::string& path) {
    const std::string kept = std::string(ENGINE_GOLDEN_ACTUAL_DIR) + "/" + path;
    // A failed write adds its own failure, yet the path is still returned so the caller's message
    // can be completed.
    if (!writeFile(kept, content)) ADD_FAILURE() << "cannot write " << kept;
    return kept;
}

std::string expectedPath(const std::string& path) { return std::string(ENGINE_SOURCE_DIR) + "/" + path; }

} // namespace

bool expectMatchesGolden(const std::string& png, const std::string& path, int tolerance) {
    // Updating only keeps the result as well: the comparison still runs, and a changed image fails
    // the test until the expected file is replaced.
    if (updating()) keepActual(readFile(png), path);
    Pixels actual, expected;
    std::string error;
    if (!readPng(png, &actual, &error)) {
        ADD_FAILURE() << "actual image unreadable: " << error;
        return false;
    }
    if (!readPng(expectedPath(path), &expected, &error)) {
        ADD_FAILURE() << "expected image unreadable: " << error << "; actual image kept as "
                      << keepActual(readFile(png), path);
        return false;
    }
    // Sizes must agree first, because the loop below uses one index for both buffers.
    if (actual.width != expected.width || actual.height != expected.height) {
        ADD_FAILURE() << png << " is " << actual.width << "x" << actual.height << ", " << path << " is "
                      << expected.width << "x" << expected.height << "; actual image kept as "
                      << keepActual(readFile(png), path);
        return false;
    }
    size_t off = 0, first = 0;
    int worst = 0;
    for (size_t pixel = 0; pixel < actual.rgba.size() / 4; ++pixel) {
        int d = 0;
        // A pixel's difference is that of its worst channel, alpha included. The bytes widen to
        // int before subtracting, so 10 against 13 gives 3 and does not wrap.
        for (size_t c = pixel * 4; c < pixel * 4 + 4; ++c) d = std::max(d, std::abs(actual.rgba[c] - expected.rgba[c]));
        if (d <= tolerance) continue;
        // The old count is tested before it grows, so only the first differing pixel is
        // remembered.
        if (off++ == 0) first = pixel;
        worst = std::max(worst, d);
    }
    if (off == 0) return true;
    // The pixel index becomes x,y by the width: in an image 32 wide, pixel 70 is reported as 6,2.
    ADD_FAILURE() << png << " differs from " << path << " by more than " << tolerance << " in " << off << " of "
                  << actual.rgba.size() / 4 << " pixels (at most " << worst << ", first at " << first % actual.width
                  << "," << first / actual.width << "); actual image kept as " << keepActual(readFile(png), path);
    return false;
}

bool expectMatchesGoldenText(const std::string& text, const std::string& path) {
    if (updating()) keepActual(text, path);
    const std::string expected = readFile(expectedPath(path));
    if (text == expected) return true;
    size_t line = 1, at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) line += text[at++] == '\n';
    ADD_FAILURE() << "text differs from " << path << " from line " << line << "; actual text kept as "
                  << keepActual(text, path);
    return false;
}

} // namespace testsupport
