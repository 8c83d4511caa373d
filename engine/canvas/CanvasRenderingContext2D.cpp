/*
 * Keeps a script canvas's state, passes drawing on to the surface object and sends converted
 * pixels to the callback. A size change sets a dirty flag; refreshBufferIfDirty then recreates the
 * bitmap and delivers it, and rectangle and text calls run it before they touch the surface.
 * Fills, text and strokes end in deliverBitmap, which converts the whole bitmap through
 * canvasPixelsToRGBA. Colours and fonts are parsed here, so the surface receives numbers and a
 * family name instead of CSS text.
 */
#include "engine/canvas/CanvasRenderingContext2D.h"

#include "engine/canvas/CSSColorParser.h"
#include "engine/canvas/CanvasPatterns.h"
#include "engine/canvas/CanvasRenderingContext2DImpl.h"
#include "engine/foundation/StringUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// A script size in whole pixels, truncated; sizes that are no number count as
// 0 and huge ones stop where the surface refuses them anyway.
int64_t toPixels(float v) {
    if (!std::isfinite(v)) return 0;
    constexpr float kLimit = 1e15f;
    // Converting a float beyond the range of int64_t is undefined, so the value is limited before
    // the cast.
    return static_cast<int64_t>(std::fmax(std::fmin(v, kLimit), -kLimit));
}

// Undoes the alpha multiplication and truncates: channel 64 at alpha 128 gives 127.5, stored as
// 127. A channel above its alpha would pass 255 and is capped. Alpha must not be 0.
uint8_t unpremultiplied(uint32_t c, uint32_t a) {
    const float v = static_cast<float>(c) / static_cast<float>(a) * 255.0f;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Every (alpha, channel) pair worked out once with the same arithmetic:
// deliveries walk a megabyte per operation.
struct UnpremultiplyTable {
    uint8_t values[256][256];
    UnpremultiplyTable() {
        // Row 0 is skipped because it would divide by zero; canvasPixelsToRGBA copies pixels with
        // alpha 0 and does not look them up.
        for (uint32_t a = 1; a < 256; ++a) {
            for (uint32_t c = 0; c < 256; ++c) values[a][c] = unpremultiplied(c, a);
        }
    }
};

} // namespace

CanvasGradient::CanvasGradient() {
    std::printf("CanvasGradient constructor: %p\n", static_cast<void*>(this));
    std::fflush(stdout);
}

CanvasGradient::~CanvasGradient() {
    std::printf("CanvasGradient destructor: %p\n", static_cast<void*>(this));
    std::fflush(stdout);
}

void CanvasGradient::addColorStop(float /*offset*/, const std::string& /*color*/) {
    std::printf("CanvasGradient::addColorStop: %p\n", static_cast<void*>(this));
    std::fflush(stdout);
}

void canvasPixelsToRGBA(const unsigned char* src, unsigned char* dst, size_t pixelCount, bool premultiplied) {
    // Built on the first call and shared by all canvases afterwards.
    static const UnpremultiplyTable table;
    for (size_t i = 0; i < pixelCount; ++i, src += 4, dst += 4) {
        uint32_t v;
        // Loading the word with memcpy works for any alignment of src, and the shifts below then
        // pick out the channels whatever the machine's byte order.
        std::memcpy(&v, src, 4);
        const uint32_t a = v >> 24, r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
        if (premultiplied || a == 0) {
            dst[0] = static_cast<uint8_t>(r);
            dst[1] = static_cast<uint8_t>(g);
            dst[2] = static_cast<uint8_t>(b);
        } else {
            dst[0] = table.values[a][r];
            dst[1] = table.values[a][g];
            dst[2] = table.values[a][b];
        }
        dst[3] = static_cast<uint8_t>(a);
    }
}

// The bitmap exists from here on, but the dirty flag still has its initial true, so the first call
// to refreshBufferIfDirty recreates and delivers it.
CanvasRenderingContext2D::CanvasRenderingContext2D(float width, float height)
    : _width(width), _height(height), _impl(std::make_unique<CanvasRenderingContext2DImpl>()) {
    recreateBuffer();
}

// Defined here, where the surface class is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
CanvasRenderingContext2D::~CanvasRenderingContext2D() = default;

void CanvasRenderingContext2D::recreateBuffer() { _impl->recreateBufferWithWidth(toPixels(_width), toPixels(_height)); }

void CanvasRenderingContext2D::refreshBufferIfDirty() {
    if (!_bufferSizeDirty) return;
    // Cleared before delivering, so a callback that draws on this canvas again does not recreate
    // the bitmap once more.
    _bufferSizeDirty = false;
    recreateBuffer();
    deliverBitmap();
}

// Without a callback no pixels are converted. An empty surface still calls it, with an empty Data,
// while a failed allocation skips this delivery.
void CanvasRenderingContext2D::deliverBitmap() {
    if (!_callback) return;
    const Data& pixels = _impl->getDataRef();
    const int64_t size = pixels.getSize();
    Data copy;
    if (size > 0) {
        auto* bytes = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        if (bytes == nullptr) return;
        canvasPixelsToRGBA(pixels.getBytes(), bytes, static_cast<size_t>(size / 4), _premultiply);
        copy.fastSet(bytes, size);
    }
    _callback(copy);
}

// Does not deliver on its own: the cleared pixels reach the callback with the next operation that
// does.
void CanvasRenderingContext2D::clearRect(float x, float y, float width, float height) {
    refreshBufferIfDirty();
    _impl->clearRect(x, y, width, height);
}

void CanvasRenderingContext2D::fillRect(float x, float y, float width, float height) {
    refreshBufferIfDirty();
    _impl->fillRect(x, y, width, height);
    deliverBitmap();
}

void CanvasRenderingContext2D::fillText(const std::string& text, float x, float y, float maxWidth) {
    drawText(text, x, y, maxWidth, false);
}

void CanvasRenderingContext2D::strokeText(const std::string& text, float x, float y, float maxWidth) {
    drawText(text, x, y, maxWidth, true);
}

// Empty text returns before a pending resize is handled; invalid text is refused only after it, so
// the resized bitmap may still be delivered.
void CanvasRenderingContext2D::drawText(const std::string& text, float x, float y, float maxWidth, bool stroked) {
    if (text.empty()) return;
    refreshBufferIfDirty();
    if (!CanvasRenderingContext2DImpl::isValidText(text)) {
        std::fprintf(stderr, "CanvasRenderingContext2D::%s failed to convert text to UTF8\n  text:\"%s\"",
                     stroked ? "strokeText" : "fillText", text.c_str());
        return;
    }
    if (stroked) {
        _impl->strokeText(text, x, y, maxWidth);
    } else {
        _impl->fillText(text, x, y, maxWidth);
    }
    deliverBitmap();
}

// Unlike drawText, which refuses invalid text, this measures what getValidUTF8String makes of it.
Size CanvasRenderingContext2D::measureText(const std::string& text) {
    if (CanvasRenderingContext2DImpl::isValidText(text)) return _impl->measureText(text);
    std::string valid;
    StringUtils::getValidUTF8String(text, valid);
    return _impl->measureText(valid);
}

CanvasGradient* CanvasRenderingContext2D::createLinearGradient(float, float, float, float) { return nullptr; }

void CanvasRenderingContext2D::save() { _impl->saveContext(); }

void CanvasRenderingContext2D::restore() { _impl->restoreContext(); }

void CanvasRenderingContext2D::beginPath() { _impl->beginPath(); }

void CanvasRenderingContext2D::moveTo(float x, float y) { _impl->moveToX(x, y); }

void CanvasRenderingContext2D::lineTo(float x, float y) { _impl->lineToX(x, y); }

void CanvasRenderingContext2D::stroke() {
    _impl->stroke();
    deliverBitmap();
}

// Recreates and delivers at once, even for an unchanged value, so setting width and then height
// produces two bitmaps.
void CanvasRenderingContext2D::setWidth(float width) {
    _width = width;
    _bufferSizeDirty = true;
    refreshBufferIfDirty();
}

void CanvasRenderingContext2D::setHeight(float height) {
    _height = height;
    _bufferSizeDirty = true;
    refreshBufferIfDirty();
}

void CanvasRenderingContext2D::setLineWidth(float lineWidth) {
    _lineWidth = lineWidth;
    _impl->setLineWidth(lineWidth);
}

// "bold 24.5px Arial" gives bold, 24.5 and Arial. Text that does not match falls back to plain
// Arial at 30, yet _font keeps the script's string, and setting the same string again returns
// early.
void CanvasRenderingContext2D::setFont(const std::string& font) {
    if (font == _font) return;
    _font = font;
    std::string family = "Arial";
    std::string size = "30";
    bool bold = false;
    if (const auto match = matchCanvasFont(font)) {
        bold = match->bold;
        size = match->size;
        family = match->family;
    }
    _impl->updateFontWithName(family, std::atof(size.c_str()), bold);
}

// Other values, "start" and "end" among them, leave the alignment as it was.
void CanvasRenderingContext2D::setTextAlign(const std::string& textAlign) {
    if (textAlign == "left") {
        _impl->setTextAlign(0);
    } else if (textAlign == "center" || textAlign == "middle") {
        _impl->setTextAlign(1);
    } else if (textAlign == "right") {
        _impl->setTextAlign(2);
    }
}

// "alphabetic" is treated as "bottom", and unknown names change nothing.
void CanvasRenderingContext2D::setTextBaseline(const std::string& textBaseline) {
    if (textBaseline == "top") {
        _impl->setTextBaseLine(0);
    } else if (textBaseline == "middle") {
        _impl->setTextBaseLine(1);
    } else if (textBaseline == "bottom" || textBaseline == "alphabetic") {
        _impl->setTextBaseLine(2);
    }
}

// The surface takes channels as 0..1, hence the division; alpha is in that range already. An
// unreadable colour sets opaque black and does not keep the previous style.
void CanvasRenderingContext2D::setFillStyle(const std::string& fillStyle) {
    const CssColor c = parseCssColor(fillStyle);
    _impl->setFillStyleWithRed(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a);
}

void CanvasRenderingContext2D::setStrokeStyle(const std::string& strokeStyle) {
    const CssColor c = parseCssColor(strokeStyle);
    _impl->setStrokeStyleWithRed(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a);
}

} // namespace engine
