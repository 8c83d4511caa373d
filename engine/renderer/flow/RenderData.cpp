/*
 * Attaches script arrays to indexed elements that renderers read in place; clearing a list
 * detaches the arrays before dropping its elements.
 */
#include "engine/renderer/flow/RenderData.h"

#include "engine/bindings/jswrapper/SeApi.h"

namespace engine {
namespace renderer {

// Growing the list's vector copies elements through this constructor, so the new storage attaches
// the arrays before the old elements go.
RenderData::RenderData(const RenderData& other) {
    _vertices.attach(other._vertices.object());
    _indices.attach(other._indices.object());
}

void RenderData::setVertices(se::Object* array) {
    if (array != nullptr) _vertices.attach(array);
}

void RenderData::setIndices(se::Object* array) {
    if (array != nullptr) _indices.attach(array);
}

void RenderData::clear() {
    _vertices.clear();
    _indices.clear();
}

void RenderDataList::updateMesh(uint64_t index, se::Object* vertices, se::Object* indices) {
    if (index >= MAX_ELEMENTS) return;
    // Index 5 on an empty list makes six elements; growth can invalidate pointers from
    // getRenderData.
    if (_datas.size() <= index) _datas.resize(static_cast<size_t>(index) + 1);
    se::ScriptEngine::getInstance()->clearException();
    se::AutoHandleScope scope;
    RenderData& data = _datas[static_cast<size_t>(index)];
    data.setVertices(vertices);
    data.setIndices(indices);
}

void RenderDataList::clear() {
    for (RenderData& data : _datas) data.clear();
    _datas.clear();
}

} // namespace renderer
} // namespace engine
