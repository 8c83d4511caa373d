/*
 * Collects input assemblers and effects by index, and passes the node to the batcher through
 * commitInputAssembler. Both lists grow by one entry at a time, so indexes must be introduced in
 * order; a gap is logged and ignored. The input assemblers are owned here and reused after reset,
 * with _iaCount telling how many are in use.
 */
#include "engine/renderer/flow/CustomAssembler.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/InputAssembler.h"
#include "engine/renderer/flow/ModelBatcher.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"

#include <algorithm>

namespace engine {
namespace renderer {

CustomAssembler::~CustomAssembler() {
    for (InputAssembler* ia : _iaList) delete ia;
    _iaList.clear();
}

void CustomAssembler::renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    if (batcher != nullptr) batcher->commitInputAssembler(node, this, static_cast<int32_t>(node->getCullingMask()));
}

void CustomAssembler::reset() {
    _iaCount = 0;
    // The objects are emptied but kept, so adjustIA can hand them out again without allocating.
    for (InputAssembler* ia : _iaList) ia->clear();
}

bool CustomAssembler::isIndexInRange(size_t index) const {
    // An index equal to the size is allowed, as it means append.
    if (index <= _iaList.size()) return true;
    engine::log("CustomAssembler:updateIA index:%zu is out of range", index);
    return false;
}

InputAssembler* CustomAssembler::adjustIA(size_t index) {
    if (!isIndexInRange(index)) return nullptr;
    if (index == _iaList.size()) _iaList.push_back(new InputAssembler());
    // The count covers the highest index touched since reset: touching index 2 first makes it 3,
    // provided the list already reaches that far.
    if (_iaCount < index + 1) _iaCount = index + 1;
    return _iaList[index];
}

void CustomAssembler::updateIARange(size_t index, int32_t start, int32_t count) {
    if (InputAssembler* ia = adjustIA(index)) {
        ia->setStart(start);
        ia->setCount(count);
    }
}

void CustomAssembler::updateIABuffer(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer) {
    if (InputAssembler* ia = adjustIA(index)) {
        ia->setVertexBuffer(vertexBuffer);
        ia->setIndexBuffer(indexBuffer);
    }
}

void CustomAssembler::updateEffect(size_t index, EffectVariant* effect) {
    if (index == _effects.size()) {
        _effects.pushBack(effect);
    } else if (index < _effects.size()) {
        _effects.replace(index, effect);
    } else {
        engine::log("CustomAssembler:updateEffect index:%zu out of range", index);
    }
}

// The index buffer sets the limit when there is one, else the vertex buffer; with neither, the
// result is 0 and 0. Of 100 indices, start 90 and count 20 give 90 and 10, and a negative count
// runs to the end.
void CustomAssembler::drawRange(const InputAssembler& ia, int32_t* start, int32_t* count) {
    uint32_t total = 0;
    if (const IndexBuffer* ib = ia.getIndexBuffer()) {
        total = ib->getCount();
    } else if (const VertexBuffer* vb = ia.getVertexBuffer()) {
        total = vb->getCount();
    }
    // The cap at INT32_MAX lets both results fit their 32-bit outputs.
    const int64_t all = std::min<int64_t>(total, INT32_MAX);
    const int64_t s = std::min<int64_t>(std::max<int32_t>(ia.getStart(), 0), all);
    const int64_t c = ia.getCount() < 0 ? all - s : std::min<int64_t>(ia.getCount(), all - s);
    *start = static_cast<int32_t>(s);
    *count = static_cast<int32_t>(c);
}

// Separate from reset, which leaves the effects in place.
void CustomAssembler::clearEffect() { _effects.clear(); }

} // namespace renderer
} // namespace engine
