#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/renderer/flow/ArraySlot.h"

#include <cstdint>
#include <memory>

namespace se {
class Object;
}

namespace engine {
namespace renderer {

class ModelBatcher;
class NodeProxy;
class Scene;

// Root of every assembler kind: the hooks the node visit calls, the dirty
// word shared with the scripts, the model flag and a custom world matrix.
class AssemblerBase : public Ref {
public:
    enum DirtyFlag : uint32_t {
        VERTICES_OPACITY_CHANGED = 0x1,
        VERTICES_DIRTY = 0x2,
    };

    AssemblerBase() = default;
    ~AssemblerBase() override;

    virtual void renderNode(NodeProxy* /*node*/, ModelBatcher* /*batcher*/, Scene* /*scene*/) {}
    virtual void postRenderNode(NodeProxy* /*node*/, ModelBatcher* /*batcher*/, Scene* /*scene*/) {}
    virtual void reset() {}

    // Attaches the scripts' dirty array (null detaches it). An array shorter
    // than one 32-bit word gives no dirty word.
    void setDirty(se::Object* array);
    bool hasDirtyWord() const { return _dirty.length() >= sizeof(uint32_t); }
    // Without a dirty word these answer false and do nothing.
    bool isDirty(uint32_t flags) const;
    void disableDirty(uint32_t flags);
    void enableDirty(uint32_t flags);

    void setUseModel(bool useModel) { _useModel = useModel; }
    bool getUseModel() const { return _useModel; }

    void setCustomWorldMatrix(const Mat4& matrix);
    void clearCustomWorldMatrix() { _customWorldMatrix.reset(); }
    // Null when none is set.
    const Mat4* getCustomWorldMatrix() const { return _customWorldMatrix.get(); }

protected:
    // The word is read and written byte-wise: the array may sit at any offset.
    uint32_t loadDirtyWord() const;
    void storeDirtyWord(uint32_t word);

    ArraySlot _dirty;
    bool _useModel = false;
    std::unique_ptr<Mat4> _customWorldMatrix;
};

} // namespace renderer
} // namespace engine
