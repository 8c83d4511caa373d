/*
 * Fills the two label records with their starting values and describes their fields by name, type,
 * byte offset and size. The descriptions are constant tables taken from the structs themselves,
 * and the JSON text is built from those tables on each call.
 */
#include "engine/text/LabelRecords.h"

#include <cstring>

namespace engine {

namespace {

// The member's name doubles as the published name, so renaming a member changes the tables and the
// JSON. Offset and size follow the struct, but the type text is written by hand and nothing checks
// it: shadowBlur gives "int32", 36, 4.
#define FIELD(record, name, type)                                                                                      \
    { #name, type, int(offsetof(record, name)), int(sizeof(record::name)) }

const LabelRecordField kConfigFields[] = {
    FIELD(LabelRendererConfig, updateFlags, "int32"),
    FIELD(LabelRendererConfig, fontSize, "float"),
    FIELD(LabelRendererConfig, fontSizeRetina, "float"),
};

// A member missing here still compiles but stays out of the JSON, as the padding byte does.
const LabelRecordField kLayoutFields[] = {
    FIELD(LabelLayoutInfo, lineHeight, "float"),
    FIELD(LabelLayoutInfo, outlineSize, "float"),
    FIELD(LabelLayoutInfo, spaceX, "float"),
    FIELD(LabelLayoutInfo, width, "float"),
    FIELD(LabelLayoutInfo, height, "float"),
    FIELD(LabelLayoutInfo, anchorX, "float"),
    FIELD(LabelLayoutInfo, anchorY, "float"),
    FIELD(LabelLayoutInfo, shadowX, "float"),
    FIELD(LabelLayoutInfo, shadowY, "float"),
    FIELD(LabelLayoutInfo, shadowBlur, "int32"),
    FIELD(LabelLayoutInfo, shadowColor, "Color4B"),
    FIELD(LabelLayoutInfo, color, "Color4B"),
    FIELD(LabelLayoutInfo, outlineColor, "Color4B"),
    FIELD(LabelLayoutInfo, wrap, "bool"),
    FIELD(LabelLayoutInfo, bold, "bool"),
    FIELD(LabelLayoutInfo, italic, "bool"),
    FIELD(LabelLayoutInfo, underline, "bool"),
    FIELD(LabelLayoutInfo, valign, "int8"),
    FIELD(LabelLayoutInfo, halign, "int8"),
    FIELD(LabelLayoutInfo, overflow, "int8"),
};

#undef FIELD

// Names and types are written without escaping, so they must not hold quotes or backslashes. A
// count of 0 gives "{}".
std::string fieldsJSON(const LabelRecordField* fields, size_t count) {
    std::string out = "{";
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ",";
        out += "\"";
        out += fields[i].name;
        out += "\": {\"type\": \"";
        out += fields[i].type;
        out +=
            "\",\"offset\": " + std::to_string(fields[i].offset) + ",\"size\": " + std::to_string(fields[i].size) + "}";
    }
    return out + "}";
}

} // namespace

void writeLabelConfigDefaults(void* record) {
    // -1 sets every flag bit, so the first render that gets as far as the flags builds a new
    // layout. A second size of 0 loses to 20, so glyphs are made at 20.
    LabelRendererConfig config{-1, 20.0f, 0.0f};
    std::memcpy(record, &config, sizeof(config));
}

void writeLabelLayoutDefaults(void* record) {
    LabelLayoutInfo info{};
    info.anchorX = 0.5f;
    info.anchorY = 0.5f;
    // Set explicitly because the zero from the initialiser would already enable the shadow.
    info.shadowBlur = -1;
    info.valign = 1;
    info.halign = 1;
    // Copying bytes puts no alignment demand on the target, which must have room for the whole
    // record.
    std::memcpy(record, &info, sizeof(info));
}

// The count pointer must not be null. The table is static, so callers don't free it.
const LabelRecordField* labelConfigFields(size_t* count) {
    *count = sizeof(kConfigFields) / sizeof(kConfigFields[0]);
    return kConfigFields;
}

const LabelRecordField* labelLayoutFields(size_t* count) {
    *count = sizeof(kLayoutFields) / sizeof(kLayoutFields[0]);
    return kLayoutFields;
}

std::string labelConfigFieldsJSON() {
    size_t n = 0;
    const LabelRecordField* f = labelConfigFields(&n);
    return fieldsJSON(f, n);
}

std::string labelLayoutFieldsJSON() {
    size_t n = 0;
    const LabelRecordField* f = labelLayoutFields(&n);
    return fieldsJSON(f, n);
}

} // namespace engine
