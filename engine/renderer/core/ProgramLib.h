#pragma once

#include "engine/foundation/Value.h"
#include "engine/renderer/core/ShaderSource.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace renderer {

class DeviceGraphics;
class Program;

// Shader templates turned into linked programs, one per template and define
// set, compiled on first use and kept until the library dies.
class ProgramLib final {
public:
    struct Template {
        int32_t id = 0;
        std::string name;
        std::string vert;
        std::string frag;
        // The scripts' define descriptions; each map gets "_offset", its
        // 1-based position.
        ValueVector defines;
    };

    // Without a device the library compiles nothing.
    ProgramLib(DeviceGraphics* device, const std::vector<Template>& templates);
    ~ProgramLib();
    ProgramLib(const ProgramLib&) = delete;
    ProgramLib& operator=(const ProgramLib&) = delete;

    void define(const std::string& name, const std::string& vert, const std::string& frag, const ValueVector& defines);
    // The program of the template under the defines (maps in increasing
    // priority); null for an unknown name. A failed link stays cached.
    Program* getProgram(uint64_t programNameHash, uint64_t definesHash, const DefineMaps& defineMaps);

    const Template* getTemplate(uint64_t programNameHash) const;
    // Programs built so far, failed links included.
    size_t getProgramCount() const { return _cache.size(); }
    // Lets the driver's compiler go when a program was built since the last
    // release; the next build takes it again.
    void releaseCompiler();

private:
    DeviceGraphics* _device = nullptr;
    std::unordered_map<uint64_t, Template> _templates;
    std::unordered_map<uint64_t, Program*> _cache;
    Program* _lastProgram = nullptr;
    bool _builtSinceRelease = false;
};

} // namespace renderer
} // namespace engine
