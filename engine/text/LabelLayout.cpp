/*
 * Turns a label's text into lines of glyph quads and writes those quads into a renderer assembler.
 * The initial setup gets an atlas and runs the layout, which places letters in line coordinates,
 * gives each line an offset, then moves the whole block for the overflow mode. Clamping cuts the
 * stored quads, while shrinking only stores a factor that is applied when the quads are written.
 * The finished lines are the state shared between layout and drawing, so a text change needs a
 * layout first and a fill after it. The layout record is read in place by both steps.
 */
#include "engine/text/LabelLayout.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/TechniqueParameter.h"
#include "engine/renderer/flow/CustomAssembler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine {

namespace {

// The box sides are used as whole pixels. Truncating a value that is not
// finite or does not fit an int32 is undefined, so those count as 0 or are
// clamped first.
float wholeSide(float v) {
    // Fractions are cut towards zero: 100.7 gives 100 and -3.9 gives -3.
    if (!std::isfinite(v)) return 0.0f;
    // The clamp is done in double because a float can't hold 2147483647; it would round up to
    // 2147483648, which no longer fits.
    const double clamped = std::min(std::max(static_cast<double>(v), -2147483648.0), 2147483647.0);
    return static_cast<float>(static_cast<int32_t>(clamped));
}

Rect scaled(const Rect& r, float s) {
    return Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

// Sides come out negative when the rectangles don't overlap, so callers test for an overlap first.
// Spans 0..10 and 6..20 give x 6, width 4.
Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX()), x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y0 = std::max(a.getMinY(), b.getMinY()), y1 = std::min(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

// The area is in line coordinates, without the line's offset. The extents only ever grow, so a new
// line must start from a fresh record, and underline pieces added here widen the bounds that
// centre the line.
void TextLineInfo::addLetter(const Rect& area, const Rect& texCoords, int32_t textureIndex) {
    TextLetterInfo letter;
    letter.area = area;
    letter.texCoords = texCoords;
    letter.textureIndex = textureIndex;
    letters.push_back(letter);
    minX = std::min(minX, area.getMinX());
    minY = std::min(minY, area.getMinY());
    maxX = std::max(maxX, area.getMaxX());
    maxY = std::max(maxY, area.getMaxY());
}

// Glyphs are made at the larger of the two sizes and scaled back down: size 20 with an atlas at 40
// gives scale 0.5. The initialised flag is set before the checks, so it tells that this ran, not
// that it succeeded; after a failure the missing atlas makes the layout step return false.
bool LabelLayout::init(const std::string& path, const std::string& newText, float size, float retinaSize,
                       const LabelLayoutInfo* info) {
    initialised = true;
    layoutInfo = info;
    atlasFontSize = retinaSize > size ? retinaSize : size;
    if (!info || !std::isfinite(size) || size <= 0.0f) return false;
    atlas = TTFLabelAtlasCache::getInstance()->load(path, atlasFontSize, info);
    if (!atlas) return false;
    scale = size / atlas->getFontSize();
    textGroup = std::make_shared<TextRenderGroup>();
    // The shadow group is created only here, so a record whose blur turns from negative to 0 or
    // more later needs a new layout object to show a shadow.
    if (info->shadowBlur >= 0) shadowGroup = std::make_shared<TextRenderGroup>();
    text = newText;
    fontPath = path;
    fontSize = size;
    StringUtils::UTF8ToUTF32(text, utf32Text);
    lines.clear();
    doLayout();
    return true;
}

// Unchanged text is laid out again only on request, which is how edits to the layout record are
// picked up without new text.
void LabelLayout::updateContent(const std::string& newText, bool forceLayout) {
    if (newText == text) {
        if (forceLayout) doLayout();
        return;
    }
    text = newText;
    // An illegal sequence keeps the previously decoded text.
    StringUtils::UTF8ToUTF32(text, utf32Text);
    doLayout();
}

// Builds everything in a local list and replaces the stored lines at the end, so a false return
// leaves the earlier lines as they were.
bool LabelLayout::doLayout() {
    if (!atlas || !layoutInfo) return false;
    const LabelLayoutInfo& info = *layoutInfo;
    FontAtlas* fontAtlas = atlas->getFontAtlas();
    FontFreeType* font = atlas->getTTF();

    const float lineHeight = info.lineHeight;
    const float spaceX = info.spaceX;
    const float anchorX = info.anchorX;
    const float anchorY = info.anchorY;
    const float boxWidth = wholeSide(info.width);
    const float boxHeight = wholeSide(info.height);
    const int valign = info.valign, halign = info.halign, overflow = info.overflow;
    // Mode 3 wraps whatever the wrap flag says, mode 1 only with the flag, and other modes break
    // only at line feeds.
    const bool wrapEnabled = (info.isWrap() && overflow == 1) || overflow == 3;

    std::unique_ptr<std::vector<int>> kerning;
    if (useKerning) kerning = font->getKerningForText(utf32Text);
    fontAtlas->prepareLetters(utf32Text, font);

    std::vector<TextLineInfo> done;
    TextLineInfo line;
    float maxLineWidth = FLT_MIN;
    float pen = 0.0f;
    // Lines without letters are stored too, so blank lines keep their height. The reassignment
    // after the move is needed because moving copies the float extents, and the next line would
    // inherit them.
    auto finishLine = [&]() {
        if (!line.letters.empty()) maxLineWidth = std::max(maxLineWidth, line.maxX - line.minX);
        done.push_back(std::move(line));
        line = TextLineInfo();
    };
    for (size_t i = 0; i < utf32Text.size(); ++i) {
        const char32_t c = utf32Text[i];
        // A carriage return only takes the pen back to the start, so a CR LF pair makes one break,
        // not two.
        if (c == 13) {
            pen = 0.0f;
            continue;
        }
        if (c == 10) {
            finishLine();
            pen = 0.0f;
            continue;
        }
        const FontAtlasLetter* letter = fontAtlas->getLetter(c, font);
        // A character without a glyph takes no advance and no kerning, yet still counts in the
        // index, which keeps the kerning entries matched to their characters.
        if (!letter) continue;
        if (kerning) pen += scale * static_cast<float>((*kerning)[i]);
        const Rect box = scaled(letter->glyphRect, scale);
        const float p = static_cast<float>(letter->padding) * scale;
        float x = pen - p + box.getMinX();
        if (wrapEnabled) {
            // The width the line would have with this letter, measured between glyph edges, so
            // trailing advance doesn't count. With extents 1..90, a 12 wide letter at 92 gives 104
            // - 1 = 103, which breaks in a box of 100. The break can fall between any two
            // characters, not just at spaces.
            const float candidate = line.letters.empty()
                                        ? box.size.width
                                        : std::max(line.maxX, x + box.size.width) - std::min(line.minX, x);
            if (candidate > boxWidth) {
                finishLine();
                pen = 0.0f;
                // The position is worked out again from pen 0, which also drops the kerning
                // against the letter left on the line above.
                x = -p + box.getMinX();
            }
        }
        // The glyph's largest y becomes the quad's bottom edge, as layout y runs up: a scaled box
        // from -12 to 3 with padding 1 spans -2 to 13.
        line.addLetter(Rect(x, p - box.getMaxY(), box.size.width, box.size.height), letter->texCoords,
                       letter->textureIndex);
        // The advance is in atlas units and needs the scale; the extra spacing is already in label
        // units.
        pen += letter->xAdvance * scale + spaceX;
    }
    // Runs even for empty text or after a final line feed, so there is at least one line and the
    // count minus one below can't wrap round.
    finishLine();

    // Underline: three pieces of '_' (two caps and a stretched middle) under
    // every line that has letters.
    const FontAtlasLetter* underscore = info.isUnderline() ? fontAtlas->getLetter(95, font) : nullptr;
    if (underscore) {
        const Rect m = scaled(underscore->glyphRect, scale);
        const float mp = static_cast<float>(underscore->padding) * scale;
        const float uw = m.size.width;
        const Rect tc = underscore->texCoords;
        const int32_t index = underscore->textureIndex;
        for (TextLineInfo& l : done) {
            if (l.letters.empty()) continue;
            // Width and start are taken before any piece is added, since each added piece changes
            // the line's extents.
            const float lineWidth = l.maxX - l.minX;
            const float baseX = l.minX - mp, baseY = mp - m.getMaxY();
            auto piece = [&](float x, float w, float start, float fraction) {
                l.addLetter(
                    Rect(x, baseY, w, m.size.height),
                    Rect(tc.origin.x + start * tc.size.width, tc.origin.y, fraction * tc.size.width, tc.size.height),
                    index);
            };
            piece(baseX, 0.3f * uw, 0.0f, 0.3f);
            piece(baseX + 0.3f * uw, lineWidth - 0.6f * uw, 0.3f, 0.4f);
            piece(baseX + lineWidth - 0.3f * uw, 0.3f * uw, 0.70000005f, 0.3f);
        }
    }

    // Each line is centred on its own glyph bounds.
    const size_t n = done.size();
    Rect bounds(0.0f, 0.0f, 0.0f, 0.0f);
    for (size_t j = 0; j < n; ++j) {
        TextLineInfo& l = done[j];
        if (l.letters.empty()) continue;
        const float lineWidth = l.maxX - l.minX;
        float centreX;
        if (halign == 0)
            centreX = static_cast<float>(lineWidth * 0.5 - static_cast<double>(anchorX) * maxLineWidth);
        else if (halign == 1)
            centreX = (0.5f - anchorX) * boxWidth;
        else
            centreX = (1.0f - anchorX) * maxLineWidth - lineWidth * 0.5f;
        // The first line is highest. Three lines of height 20 with anchor 0.5 get centres 20, 0
        // and -20.
        const float centreY =
            (1.0f - anchorY) * lineHeight * static_cast<float>(n - 1) - static_cast<float>(j) * lineHeight;
        l.offset.x += centreX - (l.minX + l.maxX) / 2.0f;
        l.offset.y += centreY - (l.minY + l.maxY) / 2.0f;
        bounds.merge(Rect(l.offset.x + l.minX, l.offset.y + l.minY, l.maxX - l.minX, l.maxY - l.minY));
    }

    const float bw = bounds.size.width, bh = bounds.size.height;
    const float cx = static_cast<float>(bounds.origin.x + static_cast<double>(bw) * 0.5);
    const float cy = static_cast<float>(bounds.origin.y + static_cast<double>(bh) * 0.5);
    // Only line offsets change; letter areas stay in line coordinates until clipping or drawing
    // adds the offset.
    auto moveAll = [&](float dx, float dy) {
        for (TextLineInfo& l : done) {
            l.offset.x += dx;
            l.offset.y += dy;
        }
    };
    if (overflow == 0 || overflow == 1 || overflow == 3) {
        // Without overflow handling the text block serves as its own box. For a box 200 wide,
        // anchor 0.5 and text 80 wide, left alignment puts the centre at -100 + 40 = -60, so the
        // text starts at the box edge, -100.
        const float W = overflow == 0 ? bw : boxWidth;
        const float H = overflow == 0 ? bh : boxHeight;
        float tx;
        switch (halign) {
            case 0: tx = -anchorX * W + bw / 2.0f; break;
            case 1: tx = (0.5f - anchorX) * W; break;
            case 2: tx = (1.0f - anchorX) * W - bw / 2.0f; break;
            default: tx = bw; break;
        }
        float ty;
        switch (valign) {
            case 2: ty = bh / 2.0f - anchorY * H; break;
            case 1: ty = (0.5f - anchorY) * boxHeight; break;
            default: ty = (1.0f - anchorY) * H - bh / 2.0f; break;
        }
        moveAll(tx - cx, ty - cy);
        // Clipping has to follow the move, because the box is placed relative to the anchor. Mode
        // 3 isn't clipped, so its lines may run past the box height.
        if (overflow == 1) {
            const Rect box(-anchorX * boxWidth, -anchorY * boxHeight, boxWidth, boxHeight);
            for (TextLineInfo& l : done) clip(l, box);
        }
    } else if (overflow == 2) {
        // The tighter side decides and text is never enlarged: a 200 by 60 block in a 100 by 50
        // box gives min(0.5, 0.83) = 0.5. Both ratios are tested for NaN themselves, since
        // std::min drops a NaN in its second argument.
        const float sx = boxWidth / bw, sy = boxHeight / bh;
        float s = std::min(std::min(sx, sy), 1.0f);
        if (std::isnan(sx) || std::isnan(sy) || !std::isfinite(s) || !(s > 0.0f)) {
            // Nothing can be shrunk into an empty box.
            for (TextLineInfo& l : done) l.hidden = true;
        } else {
            shrinkScale = s;
            float tx;
            switch (halign) {
                case 0: tx = -anchorX * boxWidth + bw * s / 2.0f; break;
                case 2: tx = (1.0f - anchorX) * boxWidth - bw * s / 2.0f; break;
                default: tx = (0.5f - anchorX) * boxWidth; break;
            }
            float ty;
            switch (valign) {
                case 0: ty = (1.0f - anchorY) * boxHeight - bh * s / 2.0f; break;
                case 1: ty = (0.5f - anchorY) * boxHeight; break;
                case 2: ty = bh * s / 2.0f - anchorY * boxHeight; break;
                default: ty = bw; break;
            }
            // Drawing multiplies the offsets by the factor as well, so the target is divided by it
            // first: a centre wanted at -50 with factor 0.5 is stored as -100.
            moveAll(tx / s - cx, ty / s - cy);
        }
    }
    lines = std::move(done);
    return true;
}

// Folds the line's offset into each letter that stays visible, cutting quads that cross the box.
// The line's extents aren't updated and no longer describe its letters afterwards.
void LabelLayout::clip(TextLineInfo& line, const Rect& box) const {
    const Rect lineBox(line.offset.x + line.minX, line.offset.y + line.minY, line.maxX - line.minX,
                       line.maxY - line.minY);
    if (!box.intersectsRect(lineBox)) {
        line.hidden = true;
        return;
    }
    for (TextLetterInfo& letter : line.letters) {
        const Rect a(letter.area.origin.x + line.offset.x, letter.area.origin.y + line.offset.y, letter.area.size.width,
                     letter.area.size.height);
        if (!a.intersectsRect(box)) {
            letter.hidden = true;
        } else if ((box.containsPoint(a.origin) && box.containsPoint(Vec2(a.getMaxX(), a.getMaxY()))) ||
                   !(a.size.width > 0.0f) || !(a.size.height > 0.0f)) {
            // Quads without width or height also end here, which keeps the divisions below away
            // from zero.
            letter.area = a;
        } else {
            // Cut the quad at the box and its texture coordinates with it; v
            // runs downwards while y runs upwards.
            const Rect cut = intersection(a, box);
            Rect& t = letter.texCoords;
            // A quad spanning x 90..110 cut at 100 keeps its u and half its texture width. One
            // spanning y -5..15 cut at 0 loses its lowest quarter: with v 0.4 and height 0.2, the
            // height becomes 0.15 and v stays 0.4.
            const float u = t.origin.x + (cut.origin.x - a.origin.x) / a.size.width * t.size.width;
            const float uw = cut.size.width / a.size.width * t.size.width;
            const float vh = cut.size.height / a.size.height * t.size.height;
            const float v =
                t.origin.y + t.size.height - vh - (cut.origin.y - a.origin.y) / a.size.height * t.size.height;
            t.setRect(u, v, uw, vh);
            letter.area = cut;
        }
    }
    // The areas now include the offset, so leaving it set would shift the letters twice when they
    // are drawn.
    line.offset = Vec2(0.0f, 0.0f);
}

namespace {

// Every pass of the input assemblers [from, to) gets the outline width and,
// with an outline, its colour.
void setOutline(renderer::CustomAssembler* assembler, size_t from, size_t to, float outlineSize, const Color4B& color) {
    using Parameter = renderer::TechniqueParameter;
    const Parameter size("outlineSize", Parameter::Type::FLOAT, &outlineSize, 1);
    const float rgba[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
    const Parameter outlineColor("outlineColor", Parameter::Type::COLOR4, rgba, 1);
    for (size_t i = from; i < to; ++i) {
        renderer::EffectVariant* variant = assembler->getEffect(i);
        if (variant == nullptr) continue;
        variant->setProperty("outlineSize", size, -1);
        if (outlineSize > 0.0f) variant->setProperty("outlineColor", outlineColor, -1);
    }
}

} // namespace

// The shift is added before the shrink factor, so a shadow 4 away is drawn 2 away at factor 0.5.
// Letters without a texture are skipped and not counted as dropped.
int LabelLayout::addQuads(TextRenderGroup& group, float dx, float dy, const Color4B& color, bool italic) {
    FontAtlas* fontAtlas = atlas->getFontAtlas();
    const float s = shrinkScale;
    int dropped = 0;
    for (const TextLineInfo& line : lines) {
        if (line.hidden) continue;
        for (const TextLetterInfo& letter : line.letters) {
            if (letter.hidden) continue;
            FontAtlasFrame* frame = fontAtlas->getFrame(letter.textureIndex);
            renderer::Texture2D* texture = frame != nullptr ? frame->getTexture() : nullptr;
            if (texture == nullptr) continue;
            const Rect& a = letter.area;
            const Rect area((a.origin.x + dx + line.offset.x) * s, (a.origin.y + dy + line.offset.y) * s,
                            a.size.width * s, a.size.height * s);
            if (!group.addQuad(texture, area, letter.texCoords, color, italic)) ++dropped;
        }
    }
    return dropped;
}

void LabelLayout::fillRenderData(renderer::CustomAssembler* assembler, renderer::EffectVariant* effect) {
    if (assembler == nullptr || effect == nullptr) return;
    // Cleared before the checks for a usable layout, so a label that failed to load or has no
    // lines also loses what was drawn before.
    assembler->reset();
    if (!textGroup) return;
    textGroup->reset();
    if (lines.empty()) return;
    if (shadowGroup) shadowGroup->reset();
    assembler->setUseModel(true);

    const LabelLayoutInfo& info = *layoutInfo;
    const bool italic = info.isItalic();
    const float outlineSize = info.outlineSize;
    int dropped = 0;
    size_t k = 0;
    // An offset that is not finite would only put the shadow nowhere.
    if (shadowGroup && info.shadowBlur >= 0 && std::isfinite(info.shadowX) && std::isfinite(info.shadowY)) {
        dropped += addQuads(*shadowGroup, info.shadowX, info.shadowY, info.shadowColor, italic);
        // Shadow passes take the indices from 0 up to k and the text continues from k. Without a
        // shadow k stays 0 and the shadow's outline range is empty.
        k = shadowGroup->commit(assembler, 0, effect);
    }
    // The shadow's outline takes the shadow colour, so glyph and outline form one silhouette.
    setOutline(assembler, 0, k, outlineSize, info.shadowColor);
    dropped += addQuads(*textGroup, 0.0f, 0.0f, info.color, italic);
    const size_t k2 = textGroup->commit(assembler, k, effect);
    setOutline(assembler, k, k2, outlineSize, info.outlineColor);
    if (dropped > 0)
        engine::log("LabelLayout: %d quads dropped, a texture holds at most %d a pass", dropped,
                    static_cast<int>(TextRenderGroupItem::kMaxQuads));
}

} // namespace engine
