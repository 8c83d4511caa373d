/*
 * Packs glyph bitmaps into fixed-size frames and records where each character went. FontAtlas asks
 * FontFreeType for a missing character, addLetter checks the bitmap, and the current frame copies
 * the pixels into its CPU buffer and marks the box dirty. An existing texture sees them only once
 * getTexture uploads the dirty rows, so call it before drawing. A full frame moves to fullFrames
 * and a fresh one takes its place. init must succeed before letters can be added.
 */
#include "engine/text/FontAtlas.h"

#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/Texture2D.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

namespace engine {

namespace {
// Frame sides the texture layer can take (its sizes are 16-bit).
constexpr int32_t kMaxFrameSide = 16384;
} // namespace

template <typename T>
void* ZeroPageAllocator<T>::mapZeroPages(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

template <typename T>
void ZeroPageAllocator<T>::unmapPages(void* p, size_t bytes) noexcept {
    munmap(p, bytes);
}

// The member definitions above live in this source file, so an element type without an
// instantiation here would compile elsewhere but fail to link.
template struct ZeroPageAllocator<uint8_t>;

FontAtlasFrame::~FontAtlasFrame() {
    if (texture) texture->release();
}

FontAtlasFrame::FontAtlasFrame(FontAtlasFrame&& other) noexcept { take(other); }

FontAtlasFrame& FontAtlasFrame::operator=(FontAtlasFrame&& other) noexcept {
    if (this != &other) {
        if (texture) texture->release();
        texture = nullptr;
        take(other);
    }
    return *this;
}

// The texture reference changes owner, so only one frame releases it. This frame must hold no
// texture on entry, because the pointer is overwritten without a release; operator= releases its
// own first.
void FontAtlasFrame::take(FontAtlasFrame& other) {
    buffer = std::move(other.buffer);
    other.buffer.clear();
    dirty = other.dirty;
    dirtyRect = other.dirtyRect;
    width = other.width;
    height = other.height;
    cursorY = other.cursorY;
    cursorX = other.cursorX;
    rowHeight = other.rowHeight;
    pixelMode = other.pixelMode;
    texture = other.texture;
    other.texture = nullptr;
}

void FontAtlasFrame::reset(int32_t mode, int32_t w, int32_t h) {
    pixelMode = mode;
    width = w;
    height = h;
    cursorX = 2;
    cursorY = 2;
    rowHeight = 0;
    // A fresh allocation, so its zero pages stay untouched.
    buffer = Pixels(static_cast<size_t>(w) * h * PixelModeSize(mode));
    dirty = 0;
    if (texture) texture->release();
    texture = nullptr;
    getTexture();
}

// More than a query: it moves the cursor when it opens a row, though on false nothing has moved.
// In an empty 1024 x 1024 frame a glyph 1022 wide fails the first test (1024 > 1022), and the row
// step then takes cursorY from 2 to 4. That leaves 1020 rows, the limit addLetter checks with
// height + 4.
bool FontAtlasFrame::hasSpace(int32_t w, int32_t h) {
    if (w + 2 <= width - cursorX && h + 2 <= height - cursorY) return true;
    if (w + 2 > width) return false;
    const int32_t newY = cursorY + rowHeight;
    if (h + 2 > height - newY) return false;
    cursorY = newY + 2;
    cursorX = 2;
    rowHeight = 0;
    return true;
}

int FontAtlasFrame::append(int32_t w, int32_t h, const uint8_t* pixels, Rect& outRect) {
    if (w < 0 || h < 0 || !hasSpace(w, h)) return 1;
    const size_t bpp = static_cast<size_t>(PixelModeSize(pixelMode));
    const size_t rowBytes = static_cast<size_t>(w) * bpp;
    for (int32_t r = 0; r < h && rowBytes > 0; ++r)
        std::memcpy(buffer.data() + (static_cast<size_t>(cursorY + r) * width + cursorX) * bpp,
                    pixels + static_cast<size_t>(r) * rowBytes, rowBytes);
    const Rect box(static_cast<float>(cursorX), static_cast<float>(cursorY), static_cast<float>(w),
                   static_cast<float>(h));
    if ((dirty & 1) == 0) {
        dirtyRect = box;
        dirty |= 1;
    } else {
        dirtyRect.merge(box);
    }
    outRect = box;
    cursorX += w + 2;
    rowHeight = std::max(rowHeight, h);
    return 0;
}

renderer::Texture2D* FontAtlasFrame::getTexture() {
    const int32_t bpp = PixelModeSize(pixelMode);
    if (!texture) {
        renderer::DeviceGraphics* device = renderer::DeviceGraphics::getInstance();
        if (!device) return nullptr;
        texture = new renderer::Texture2D();
        renderer::TextureOptions options;
        options.images.push_back({buffer.data(), static_cast<uint32_t>(buffer.size())});
        options.anisotropy = 1;
        options.glInternalFormat = GL_ALPHA;
        options.glFormat = GL_ALPHA;
        options.glType = GL_UNSIGNED_BYTE;
        options.width = static_cast<uint16_t>(width);
        options.height = static_cast<uint16_t>(height);
        options.bpp = static_cast<uint8_t>(8 * bpp);
        options.wrapS = GL_CLAMP_TO_EDGE;
        options.wrapT = GL_CLAMP_TO_EDGE;
        options.minFilter = options.magFilter = options.mipFilter = 1;
        options.genMipmaps = false;
        options.flipY = false;
        options.premultiplyAlpha = false;
        options.compressed = false;
        texture->init(device, options);
    }
    if (dirty & 1) {
        // Whole rows are sent because a full-width band is contiguous in the buffer. A box over
        // rows 2 to 21 at width 1024 and one byte per pixel uploads 20 x 1024 = 20480 bytes from
        // offset 2048.
        const int32_t y0 = static_cast<int32_t>(dirtyRect.getMinY());
        const int32_t rows = static_cast<int32_t>(dirtyRect.size.height);
        renderer::TextureSubImageOption band;
        band.x = 0;
        band.y = static_cast<uint16_t>(y0);
        band.width = static_cast<uint16_t>(width);
        band.height = static_cast<uint16_t>(rows);
        band.level = 0;
        band.flipY = false;
        band.premultiplyAlpha = false;
        band.imageData = buffer.data() + static_cast<size_t>(bpp) * y0 * width;
        band.imageDataLength = static_cast<uint32_t>(static_cast<size_t>(bpp) * rows * width);
        texture->updateSubImage(band);
    }
    dirty = 0;
    return texture;
}

FontAtlas::FontAtlas(int32_t mode, int32_t w, int32_t h, bool sdf) : width(w), height(h), pixelMode(mode), useSDF(sdf) {
    letters.max_load_factor(1.0f);
}

bool FontAtlas::init() {
    // Checked before reset, since getTexture casts the sizes to 16 bits. A pixel size of 0 means
    // an unknown mode.
    if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide || PixelModeSize(pixelMode) == 0)
        return false;
    currentFrame.reset(pixelMode, width, height);
    letters.clear();
    return true;
}

// A full frame keeps the index it had as the current one, so stored texture indices stay right. Do
// not keep the pointer across addLetter: a rollover may reallocate fullFrames and replaces what
// currentFrame holds.
FontAtlasFrame* FontAtlas::getFrame(int index) {
    if (index == fullFrameCount) return &currentFrame;
    if (index < 0 || index >= static_cast<int>(fullFrames.size())) return nullptr;
    return &fullFrames[static_cast<size_t>(index)];
}

bool FontAtlas::addLetter(char32_t code, const std::shared_ptr<GlyphBitmap>& glyph) {
    if (letters.count(code)) return true;
    if (!glyph || currentFrame.getWidth() == 0) return false;
    // Only pixels of the frames' own kind and of the size they claim are packed.
    const int32_t bpp = PixelModeSize(pixelMode);
    // append copies width x height x bpp bytes with no length to check against, so a shorter
    // buffer would be read past its end.
    if (glyph->width < 0 || glyph->height < 0 || PixelModeSize(glyph->pixelMode) != bpp ||
        glyph->data.size() != static_cast<size_t>(glyph->width) * glyph->height * bpp)
        return false;
    // Too big for an empty frame: rolling over to a new one would not help.
    if (glyph->width + 2 > width || glyph->height + 4 > height) return false;
    for (;;) {
        // If even an empty frame refuses the glyph, the loop ends instead of opening frames
        // forever.
        const bool emptyFrame = currentFrame.getCursorX() == 2 && currentFrame.getCursorY() == 2;
        Rect box;
        if (currentFrame.append(glyph->width, glyph->height, glyph->data.data(), box) == 0) {
            FontAtlasLetter letter;
            const float W = static_cast<float>(width), H = static_cast<float>(height);
            // The widened edge falls on the centre of a gap texel. A glyph 10 wide at x = 2 covers
            // 2 to 12 and is sampled from 1.5 to 12.5, while the next one starts at 14.
            letter.texCoords.setRect((box.origin.x - 0.5f) / W, (box.origin.y - 0.5f) / H, (box.size.width + 1.0f) / W,
                                     (box.size.height + 1.0f) / H);
            letter.glyphRect = glyph->rect;
            letter.textureIndex = fullFrameCount;
            letter.xAdvance = static_cast<float>(glyph->xAdvance);
            letter.padding = glyph->padding;
            letter.valid = true;
            letters.emplace(code, letter);
            return true;
        }
        if (emptyFrame) return false;
        fullFrames.push_back(std::move(currentFrame));
        ++fullFrameCount;
        currentFrame = FontAtlasFrame();
        currentFrame.reset(pixelMode, width, height);
    }
}

// The pointer stays good while letters are added, since unordered_map does not move its elements
// on a rehash; init clears the map and ends that.
const FontAtlasLetter* FontAtlas::getLetter(char32_t code, FontFreeType* font) {
    auto it = letters.find(code);
    if (it != letters.end()) return &it->second;
    if (!font) return nullptr;
    const std::shared_ptr<GlyphBitmap> glyph = font->getGlyphBitmap(code, useSDF);
    if (!glyph || !addLetter(code, glyph)) return nullptr;
    return &letters.find(code)->second;
}

bool FontAtlas::prepareLetters(const std::u32string& text, FontFreeType* font) {
    // Each missing character once, in the order of the text.
    std::u32string missing;
    std::unordered_set<char32_t> seen;
    for (char32_t code : text)
        if (!letters.count(code) && seen.insert(code).second) missing.push_back(code);
    if (missing.empty()) return true;
    if (!font) return false;
    const std::vector<std::shared_ptr<GlyphBitmap>> glyphs = font->getGlyphBitmaps(missing, useSDF);
    bool all = true;
    // One failure does not stop the rest: whatever can be added is, and glyphs[i] belongs to
    // missing[i].
    for (size_t i = 0; i < missing.size(); ++i)
        if (!glyphs[i] || !addLetter(missing[i], glyphs[i])) all = false;
    return all;
}

} // namespace engine
