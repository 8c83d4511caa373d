#include "engine/renderer/core/Config.h"

#include <unordered_map>

namespace engine {
namespace renderer {

namespace {
struct StageTable {
    StageTable() { ids.max_load_factor(1.0f); }
    std::unordered_map<std::string, int32_t> ids;
    int32_t count = 0;
};

StageTable& stageTable() {
    static StageTable table;
    return table;
}
} // namespace

void Config::addStage(const std::string& name) {
    StageTable& table = stageTable();
    if (table.ids.count(name) != 0) return;
    // Bit 31 is the sign bit: shifted as unsigned, then stored as the signed
    // pattern; the count wraps the shift so the 33rd name reuses bit 0.
    const uint32_t bit = 1u << (static_cast<uint32_t>(table.count) % 32u);
    table.ids.emplace(name, static_cast<int32_t>(bit));
    ++table.count;
}

int32_t Config::getStageID(const std::string& name) {
    const StageTable& table = stageTable();
    auto it = table.ids.find(name);
    return it == table.ids.end() ? -1 : it->second;
}

uint32_t Config::getStageIDs(const std::vector<std::string>& names) {
    const StageTable& table = stageTable();
    uint32_t bits = 0;
    for (const std::string& name : names) {
        auto it = table.ids.find(name);
        if (it != table.ids.end()) bits |= static_cast<uint32_t>(it->second);
    }
    return bits;
}

} // namespace renderer
} // namespace engine
