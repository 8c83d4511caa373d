#pragma once

#include "engine/foundation/math/Color.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// The two records a script label shares with the native side, read in place
// from script array buffers: little-endian, no padding but byte 59 of the
// layout record. Flags are bytes: scripts may store any value, and only zero
// means false.

// `_cfg`, 12 bytes.
struct LabelRendererConfig {
    int32_t updateFlags; // 1 text changed; 2 and 4 rebuild; 0 after an update
    float fontSize;
    float fontSizeRetina; // glyphs render at the larger of the two sizes
};

// `_layout`, 60 bytes.
struct LabelLayoutInfo {
    float lineHeight;
    float outlineSize; // > 0 selects distance-field glyphs
    float spaceX;
    float width;
    float height;
    float anchorX;
    float anchorY;
    float shadowX;
    float shadowY;
    int32_t shadowBlur; // >= 0 enables the shadow
    Color4B shadowColor;
    Color4B color;
    Color4B outlineColor;
    uint8_t wrap;
    uint8_t bold;
    uint8_t italic;
    uint8_t underline;
    int8_t valign;   // 0 top, 1 centre, 2 bottom
    int8_t halign;   // 0 left, 1 centre, 2 right
    int8_t overflow; // 0 none, 1 clamp, 2 shrink, 3 resize height
    uint8_t padding;

    bool isWrap() const { return wrap != 0; }
    bool isBold() const { return bold != 0; }
    bool isItalic() const { return italic != 0; }
    bool isUnderline() const { return underline != 0; }
};

static_assert(sizeof(LabelRendererConfig) == 12, "the _cfg record is 12 bytes");
static_assert(sizeof(LabelLayoutInfo) == 60, "the _layout record is 60 bytes");
static_assert(offsetof(LabelLayoutInfo, shadowBlur) == 36 && offsetof(LabelLayoutInfo, color) == 44 &&
                  offsetof(LabelLayoutInfo, wrap) == 52 && offsetof(LabelLayoutInfo, overflow) == 58,
              "the _layout fields sit where scripts address them");

// Writes the defaults a new label starts with (the whole record, padding too).
void writeLabelConfigDefaults(void* record);
void writeLabelLayoutDefaults(void* record);

// One field of a record as scripts address it.
struct LabelRecordField {
    const char* name;
    const char* type; // "int32", "float", "Color4B", "bool" or "int8"
    int offset;
    int size;
};

const LabelRecordField* labelConfigFields(size_t* count);
const LabelRecordField* labelLayoutFields(size_t* count);

// The field layout as JSON text: {"name": {"type": "...","offset": N,"size": N},...}
std::string labelConfigFieldsJSON();
std::string labelLayoutFieldsJSON();

} // namespace engine
