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
// sort among the tiles. Its renderNode commits the ranges and draws those
// children as steps of the walk that entered the node, so maps drawn as each
// other's children nest on the walk's stack, not the native one. Committed
// by anything else (a mask's clear sub-handle, say), it draws no children.
class TiledMapAssembler : public Assembler {
public:
    TiledMapAssembler() = default;
    ~TiledMapAssembler() override = default;

    void renderNode(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;

    void updateNodes(uint64_t index, const std::vector<std::string>& ids) { _nodesByIndex[index] = ids; }
    void clearNodes(uint64_t index) { _nodesByIndex.erase(index); }
    const std::map<uint64_t, std::vector<std::string>>& getNodes() const { return _nodesByIndex; }

private:
    std::map<uint64_t, std::vector<std::string>> _nodesByIndex;
};

} // namespace renderer
} // namespace engine
