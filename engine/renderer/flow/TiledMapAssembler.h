#pragma once

#include "engine/renderer/flow/Assembler.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {
namespace renderer {

// A tile layer whose ranges are runs of tiles, with child nodes (objects on
// the map) drawn just before the range they are registered for, so they
// sort among the tiles.
class TiledMapAssembler : public Assembler {
public:
    TiledMapAssembler() = default;
    ~TiledMapAssembler() override = default;

    void renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void beforeFillBuffers(size_t index) override;

    void updateNodes(uint64_t index, const std::vector<std::string>& ids) { _nodesByIndex[index] = ids; }
    void clearNodes(uint64_t index) { _nodesByIndex.erase(index); }
    const std::map<uint64_t, std::vector<std::string>>& getNodes() const { return _nodesByIndex; }

private:
    std::map<uint64_t, std::vector<std::string>> _nodesByIndex;
    // Of the renderNode call under way only; null outside it.
    NodeProxy* _node = nullptr;
    ModelBatcher* _batcher = nullptr;
};

} // namespace renderer
} // namespace engine
