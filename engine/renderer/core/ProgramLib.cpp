/*
 * Turns named shader templates into linked GPU programs on demand and keeps them. define() files a
 * template under the hash of its name; getProgram() mixes that hash with the caller's defines hash
 * into one key and builds sources only when neither the last built program nor the cache has that
 * key. The define maps themselves are not compared, so callers must pass a different defines hash
 * for each different set of values.
 */
#include "engine/renderer/core/ProgramLib.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/math/MathBase.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"

namespace engine {
namespace renderer {

namespace {
int32_t templateCounter = 0;

// Substitution runs first because unrollLoops() accepts only digits as bounds: with N = 4,
// "range(0, N)" must already read "range(0, 4)". The block is put in front afterwards, or its own
// line would turn into "#define 4 4".
std::string programSource(const std::string& text, const DefineMaps& maps, const std::string& block) {
    return block + unrollLoops(substituteIntegerDefines(text, maps));
}
} // namespace

ProgramLib::ProgramLib(DeviceGraphics* device, const std::vector<Template>& templates) : _device(device) {
    if (_device != nullptr) _device->retain();
    for (const Template& t : templates) define(t.name, t.vert, t.frag, t.defines);
}

ProgramLib::~ProgramLib() {
    // Programs were initialised with the device, so they are released before the library's
    // reference to it.
    for (auto& entry : _cache) entry.second->release();
    _cache.clear();
    _lastProgram = nullptr;
    if (_device != nullptr) _device->release();
}

void ProgramLib::define(const std::string& name, const std::string& vert, const std::string& frag,
                        const ValueVector& defines) {
    const uint64_t hash = hashName(name);
    if (_templates.count(hash) != 0) {
        engine::log("W/renderer (194): Failed to define shader %s: already exists.", name.c_str());
        return;
    }
    Template t;
    t.id = ++templateCounter;
    t.name = name;
    t.vert = vert;
    t.frag = frag;
    t.defines = defines;
    int offset = 0;
    for (Value& description : t.defines) {
        // Entries that are not maps are counted too, so a map in third place gets 3 whatever
        // precedes it.
        ++offset;
        if (description.getType() == Value::Type::MAP) description.asValueMap()["_offset"] = Value(offset);
    }
    _templates.emplace(hash, std::move(t));
}

const ProgramLib::Template* ProgramLib::getTemplate(uint64_t programNameHash) const {
    auto it = _templates.find(programNameHash);
    return it != _templates.end() ? &it->second : nullptr;
}

Program* ProgramLib::getProgram(uint64_t programNameHash, uint64_t definesHash, const DefineMaps& defineMaps) {
    if (_device == nullptr) return nullptr;
    uint64_t key = 0;
    hash_combine(key, programNameHash);
    hash_combine(key, definesHash);
    if (_lastProgram != nullptr && _lastProgram->getKey() == key) return _lastProgram;

    auto cached = _cache.find(key);
    if (cached != _cache.end()) return cached->second;

    const Template* t = getTemplate(programNameHash);
    if (t == nullptr) {
        _lastProgram = nullptr;
        return nullptr;
    }

    const std::string block = definesBlock(defineMaps);
    const std::string vert = programSource(t->vert, defineMaps, block);
    const std::string frag = programSource(t->frag, defineMaps, block);
    auto* program = new Program();
    program->init(_device, vert.c_str(), frag.c_str());
    program->link();
    _builtSinceRelease = true;
    program->setKey(key);
    // The cache takes over the creation reference, and the destructor gives it back; callers
    // receive a borrowed pointer.
    _cache.emplace(key, program);
    _lastProgram = program;
    return program;
}

void ProgramLib::releaseCompiler() {
    if (!_builtSinceRelease) return;
    _builtSinceRelease = false;
    Program::releaseCompiler();
}

} // namespace renderer
} // namespace engine
