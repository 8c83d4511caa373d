#pragma once

#include "engine/foundation/math/Geometry.h"
#include "engine/foundation/math/Vec2.h"
#include "engine/text/LabelRecords.h"
#include "engine/text/TTFLabelAtlasCache.h"
#include "engine/text/TextRenderGroup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace renderer {
class CustomAssembler;
class EffectVariant;
} // namespace renderer

struct TextLetterInfo {
    Rect area;      // quad in layout space, y up
    Rect texCoords; // u, v, width, height; v grows downwards
    int32_t textureIndex = 0;
    bool hidden = false;
};

struct TextLineInfo {
    // A fresh line has no extent: its minimum is the largest float and its
    // maximum the smallest positive normal float.
    float minX = 3.40282347e+38f;
    float minY = 3.40282347e+38f;
    float maxX = 1.17549435e-38f;
    float maxY = 1.17549435e-38f;
    Vec2 offset;
    std::vector<TextLetterInfo> letters;
    bool hidden = false;

    void addLetter(const Rect& area, const Rect& texCoords, int32_t textureIndex);
};

// One label's text laid out in lines of positioned glyph quads, with the
// glyphs of a shared label atlas.
class LabelLayout {
public:
    LabelLayout() = default;
    virtual ~LabelLayout() = default;
    LabelLayout(const LabelLayout&) = delete;
    LabelLayout& operator=(const LabelLayout&) = delete;

    // False (drawing nothing) when the sizes are unusable or the font cannot
    // be loaded; `info` must outlive the layout.
    bool init(const std::string& fontPath, const std::string& text, float fontSize, float retinaFontSize,
              const LabelLayoutInfo* info);
    void updateContent(const std::string& text, bool forceLayout);
    bool doLayout();
    // Writes the visible letters as quads (the shadow's first) into the
    // assembler, one input assembler per atlas texture and pass, drawn with
    // the node's world matrix. `effect` must not be null.
    void fillRenderData(renderer::CustomAssembler* assembler, renderer::EffectVariant* effect);

    bool isInitialised() const { return initialised; }
    const std::vector<TextLineInfo>& getLines() const { return lines; }
    float getScale() const { return scale; }
    float getShrinkScale() const { return shrinkScale; }
    float getAtlasFontSize() const { return atlasFontSize; }
    const std::shared_ptr<TTFLabelAtals>& getAtlas() const { return atlas; }
    const std::u32string& getUTF32Text() const { return utf32Text; }
    TextRenderGroup* getTextGroup() const { return textGroup.get(); }
    TextRenderGroup* getShadowGroup() const { return shadowGroup.get(); }

private:
    void clip(TextLineInfo& line, const Rect& box) const;
    // Adds the visible letters moved by (dx, dy) to `group`; the number of
    // quads that found no room.
    int addQuads(TextRenderGroup& group, float dx, float dy, const Color4B& color, bool italic);

    std::string text;
    std::u32string utf32Text;
    std::string fontPath;
    float fontSize = 0.0f;
    float atlasFontSize = 0.0f;
    float scale = 1.0f;
    float shrinkScale = 1.0f;
    const LabelLayoutInfo* layoutInfo = nullptr;
    std::shared_ptr<TTFLabelAtals> atlas;
    bool useKerning = true;
    bool initialised = false;
    std::vector<TextLineInfo> lines;
    std::shared_ptr<TextRenderGroup> textGroup;
    std::shared_ptr<TextRenderGroup> shadowGroup;
};

} // namespace engine
