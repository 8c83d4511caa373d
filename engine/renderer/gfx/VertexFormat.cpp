/*
 * Turns an ordered attribute list into the byte layout of one interleaved vertex. The constructor
 * packs attributes back to back, with sizes from attributeTypeBytes, and files them under hashName
 * of their names; getElement looks them up by that hash. The shared formats at the end are built
 * through the same constructor.
 */
#include "engine/renderer/gfx/VertexFormat.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/gfx/NameHash.h"

namespace engine {
namespace renderer {

uint32_t VertexFormat::attributeTypeBytes(uint16_t type) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT: return 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT: return 4;
        // An attribute of unknown type keeps its element but adds no bytes, so the next attribute
        // starts at the same offset.
        default: engine::log("W/renderer (47): Unknown ATTR_TYPE: %u", static_cast<unsigned>(type)); return 0;
    }
}

VertexFormat::VertexFormat(const std::vector<Info>& infos) {
    uint64_t offset = 0;
    for (const Info& info : infos) {
        Element element;
        element.name = info.name;
        element.offset = offset;
        element.stride = 0;
        element.stream = -1;
        element.num = info.num;
        element.type = info.type;
        element.normalize = info.normalize;
        element.bytes = info.num * attributeTypeBytes(info.type);
        _names.push_back(info.name);
        // A repeated name replaces the earlier element here, while the earlier bytes and _names
        // entry stay counted.
        _elements[hashName(info.name)] = element;
        offset += element.bytes;
        _bytes += element.bytes;
    }
    // The stride is the whole vertex size, known only after the loop: PosUvColor gives 8 + 8 + 4 =
    // 20.
    for (auto& entry : _elements) entry.second.stride = _bytes;
}

const VertexFormat::Element* VertexFormat::getElement(uint64_t nameHash) const {
    auto it = _elements.find(nameHash);
    // The pointer refers into _elements, so it must not outlive the format.
    return it == _elements.end() ? nullptr : &it->second;
}

VertexFormat* VertexFormat::PosUvColorColor0 = new VertexFormat({
    {"a_position", 2, GL_FLOAT},
    {"a_uv0", 2, GL_FLOAT},
    {"a_color", 4, GL_UNSIGNED_BYTE, true},
    {"a_color0", 4, GL_UNSIGNED_BYTE, true},
});

VertexFormat* VertexFormat::PosUvColor = new VertexFormat({
    {"a_position", 2, GL_FLOAT},
    {"a_uv0", 2, GL_FLOAT},
    {"a_color", 4, GL_UNSIGNED_BYTE, true},
});

VertexFormat* VertexFormat::PosColor = new VertexFormat({
    {"a_position", 2, GL_FLOAT},
    {"a_color", 4, GL_UNSIGNED_BYTE, true},
});

} // namespace renderer
} // namespace engine
