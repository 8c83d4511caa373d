#pragma once

#include "engine/foundation/math/Geometry.h"
#include "engine/text/FontFreeType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

namespace renderer {
class Texture2D;
}

// Whole zero-filled pages straight from the system, whose elements are left
// as they come when value-initialised: a fresh frame (1 MiB at 1024 x 1024)
// is neither written nor resident until glyphs land in it. For buffers made
// at their size that never grow.
template <typename T>
struct ZeroPageAllocator {
    using value_type = T;
    ZeroPageAllocator() = default;
    template <typename U>
    ZeroPageAllocator(const ZeroPageAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(mapZeroPages(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { unmapPages(p, n * sizeof(T)); }
    // Value-initialisation: the pages are zero already.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ZeroPageAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const ZeroPageAllocator<U>&) const noexcept {
        return false;
    }

private:
    static void* mapZeroPages(size_t bytes);
    static void unmapPages(void* p, size_t bytes) noexcept;
};

// One texture of an atlas and the CPU copy of its pixels. Glyphs are packed in
// rows left to right with a 2-pixel gap; changed rows are uploaded lazily.
class FontAtlasFrame {
public:
    FontAtlasFrame() = default;
    virtual ~FontAtlasFrame();
    FontAtlasFrame(FontAtlasFrame&& other) noexcept;
    FontAtlasFrame& operator=(FontAtlasFrame&& other) noexcept;
    FontAtlasFrame(const FontAtlasFrame&) = delete;
    FontAtlasFrame& operator=(const FontAtlasFrame&) = delete;

    // Empties the frame at this size and mode and makes its texture.
    void reset(int32_t pixelMode, int32_t width, int32_t height);
    // Whether a w x h glyph fits, opening a new row when it fits only there.
    bool hasSpace(int32_t w, int32_t h);
    // 0 when placed (outRect = its box), 1 when the frame is full.
    int append(int32_t w, int32_t h, const uint8_t* pixels, Rect& outRect);
    // The texture, after uploading the band of rows changed since the last call.
    renderer::Texture2D* getTexture();

    using Pixels = std::vector<uint8_t, ZeroPageAllocator<uint8_t>>;
    const Pixels& getBuffer() const { return buffer; }
    bool isDirty() const { return (dirty & 1) != 0; }
    const Rect& getDirtyRect() const { return dirtyRect; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getCursorX() const { return cursorX; }
    int32_t getCursorY() const { return cursorY; }
    int32_t getRowHeight() const { return rowHeight; }
    int32_t getPixelMode() const { return pixelMode; }
    bool hasTexture() const { return texture != nullptr; }

private:
    void take(FontAtlasFrame& other);

    Pixels buffer;
    int32_t dirty = 0;
    Rect dirtyRect;
    int32_t width = 0;
    int32_t height = 0;
    int32_t cursorY = 2;
    int32_t cursorX = 2;
    int32_t rowHeight = 0;
    int32_t pixelMode = static_cast<int32_t>(PixelMode::Alpha8);
    renderer::Texture2D* texture = nullptr;
};

struct FontAtlasLetter {
    Rect texCoords; // normalised, widened by half a texel on every side
    Rect glyphRect; // bearing and size of the glyph, y down from the baseline
    int32_t textureIndex = 0;
    float xAdvance = 0.0f;
    int32_t padding = 0;
    bool valid = false;
};

// The glyphs of one font at one size in one mode, packed into frames that are
// never repacked or evicted.
class FontAtlas {
public:
    FontAtlas(int32_t pixelMode, int32_t width, int32_t height, bool useSDF);
    virtual ~FontAtlas() = default;
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    bool init();
    // The record of `code`, rendered and added on first use when `font` is set.
    const FontAtlasLetter* getLetter(char32_t code, FontFreeType* font);
    // Adds every missing character of `text`; false when one could not be added.
    bool prepareLetters(const std::u32string& text, FontFreeType* font);
    // The frame of that index (fullFrameCount is the current one); null outside.
    FontAtlasFrame* getFrame(int index);
    bool addLetter(char32_t code, const std::shared_ptr<GlyphBitmap>& glyph);

    int32_t getFullFrameCount() const { return fullFrameCount; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getPixelMode() const { return pixelMode; }
    bool isSDF() const { return useSDF; }
    size_t letterCount() const { return letters.size(); }

private:
    std::unordered_map<char32_t, FontAtlasLetter> letters;
    FontAtlasFrame currentFrame;
    std::vector<FontAtlasFrame> fullFrames;
    int32_t fullFrameCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelMode = static_cast<int32_t>(PixelMode::Alpha8);
    bool useSDF = false;
};

} // namespace engine
