#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace renderer {

// The process-wide registry of render stage names: each new name gets the
// next single bit (the shift wraps modulo 32), so a stage mask travels as
// one integer. Names are compared byte for byte; nothing is ever removed.
class Config final {
public:
    Config() = delete;

    static void addStage(const std::string& name);
    // The name's bit, or -1 when it is not registered.
    static int32_t getStageID(const std::string& name);
    // The OR of the bits of the registered names.
    static uint32_t getStageIDs(const std::vector<std::string>& names);
};

} // namespace renderer
} // namespace engine
