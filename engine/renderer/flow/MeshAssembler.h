#pragma once

#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/RenderData.h"

#include <cstddef>
#include <cstdint>

namespace se {
class Object;
}

namespace engine {
namespace renderer {

class NodeProxy;
class VertexFormat;

// A custom assembler whose input assemblers draw GPU buffers made and
// refreshed from the scripts' vertex and index arrays. Drawn as a model
// (with the world matrix of its own node when one is set).
class MeshAssembler : public CustomAssembler {
public:
    MeshAssembler();
    ~MeshAssembler() override;

    void renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // The custom reset, then the render data let go.
    void reset() override;

    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }

    // Attaches the arrays as render data `index` and uploads them into the
    // input assembler of that index (buffers made on first use with
    // `format`, updated in place after). An index past the list logs and
    // touches nothing; a vertex format missing when a buffer must be made,
    // or an index past the vertices, leaves the input assembler at count 0
    // with a log line.
    void updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices);

    RenderDataList& getRenderDatas() { return _renderDatas; }

private:
    NodeProxy* _node = nullptr;
    RenderDataList _renderDatas;
};

} // namespace renderer
} // namespace engine
