#pragma once

#include "engine/foundation/Ref.h"
#include "engine/renderer/flow/ArraySlot.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace se {
class Object;
}

namespace engine {
namespace renderer {

// The vertex and index arrays of a render component, read in place from the
// scripts' typed arrays (each rooted and counted while attached).
class RenderData {
public:
    RenderData() = default;
    // Attaches the other's arrays too: both then share the script arrays.
    RenderData(const RenderData& other);
    RenderData& operator=(const RenderData&) = delete;
    virtual ~RenderData() = default;

    // Null or the attached array changes nothing.
    void setVertices(se::Object* array);
    void setIndices(se::Object* array);
    uint8_t* getVertices() const { return _vertices.data(); }
    uint8_t* getIndices() const { return _indices.data(); }
    size_t getVBytes() const { return _vertices.length(); }
    size_t getIBytes() const { return _indices.length(); }
    se::Object* getVerticesObject() const { return _vertices.object(); }
    se::Object* getIndicesObject() const { return _indices.object(); }
    void clear();

private:
    ArraySlot _vertices;
    ArraySlot _indices;
};

// The render data of one assembler, indexed from 0.
class RenderDataList : public Ref {
public:
    // Indexes at or past this change nothing: they come from scripts and
    // would otherwise size the list.
    static constexpr uint64_t MAX_ELEMENTS = 65536;

    RenderDataList() = default;
    ~RenderDataList() override = default;

    // Grows the list to index + 1 elements, then attaches the arrays (a null
    // array keeps the element's previous one).
    void updateMesh(uint64_t index, se::Object* vertices, se::Object* indices);
    // Null past the end.
    RenderData* getRenderData(size_t index) { return index < _datas.size() ? &_datas[index] : nullptr; }
    size_t size() const { return _datas.size(); }
    void clear();

private:
    std::vector<RenderData> _datas;
};

} // namespace renderer
} // namespace engine
