#pragma once

#include "engine/foundation/Ref.h"
#include "engine/platform/gl/GLDispatch.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace renderer {

// Layout of one interleaved vertex; elements are keyed by the name hash.
class VertexFormat : public Ref {
public:
    struct Info {
        Info(const std::string& name_, uint32_t num_, uint16_t type_, bool normalize_ = false)
            : name(name_), num(num_), type(type_), normalize(normalize_) {}
        std::string name;
        uint32_t num = 0;
        uint16_t type = 0;
        bool normalize = false;
    };

    struct Element {
        std::string name;
        uint64_t offset = 0;
        uint32_t stride = 0;
        int32_t stream = -1;
        uint32_t num = 0;
        uint32_t bytes = 0;
        uint16_t type = 0;
        bool normalize = false;
    };

    explicit VertexFormat(const std::vector<Info>& infos);
    ~VertexFormat() override = default;

    const Element* getElement(uint64_t nameHash) const;
    uint32_t getBytes() const { return _bytes; }
    const std::vector<std::string>& getNames() const { return _names; }

    // Component size of a GL attribute type; 0 (with a warning) for unknown types.
    static uint32_t attributeTypeBytes(uint16_t type);

    // Built-in formats, made at load and never freed.
    static VertexFormat* PosUvColorColor0;
    static VertexFormat* PosUvColor;
    static VertexFormat* PosColor;

private:
    std::vector<std::string> _names;
    std::unordered_map<uint64_t, Element> _elements;
    uint32_t _bytes = 0;
};

} // namespace renderer
} // namespace engine
