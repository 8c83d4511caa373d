/*
 * Stores a pass's own overrides and resolves everything else through its parent chain. Render
 * states, stage, properties and defines share one lookup pattern: the pass nearest the caller that
 * has a value wins, and states finally fall back to a default table. Writes touch only the pass
 * they are called on, so changing a child never alters its parent. Each pass also caches a hash of
 * its own defines, which extractDefines() folds together over the chain to identify a shader
 * variant.
 */
#include "engine/renderer/core/Pass.h"

#include "engine/foundation/math/MathBase.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture.h"

#include <algorithm>
#include <iterator>

namespace engine {
namespace renderer {

// Indexed by StateIndex, so the entries must stay in the order of that enum.
const int32_t Pass::DEFAULT_STATES[STATE_COUNT] = {
    1029,  // cull mode: GL_BACK
    0,     // blend
    32774, // blend equation: GL_FUNC_ADD
    770,   // GL_SRC_ALPHA
    771,   // GL_ONE_MINUS_SRC_ALPHA
    32774, 770, 771,
    -1,                                // blend colour 0xFFFFFFFF
    0,                                 // depth test
    0,                                 // depth write
    513,                               // GL_LESS
    2,                                 // stencil test: any non-zero value enables it
    519,                               // GL_ALWAYS
    0,     255, 7680, 7680, 7680, 255, // front: ref, mask, GL_KEEP x3, write mask
    519,   0,   255,  7680, 7680, 7680, 255,
};

// Zero is a real setting, such as blending off, so the words must be filled with UNSET for a new
// pass to inherit.
Pass::Pass() { std::fill(std::begin(_states), std::end(_states), UNSET); }

Pass::Pass(const std::string& programName, Pass* parent)
    : _programName(programName), _programNameHash(hashName(programName)) {
    std::fill(std::begin(_states), std::end(_states), UNSET);
    setParent(parent);
}

Pass::Pass(const std::string& programName, const Properties& properties, const ValueMap& defines)
    : _programName(programName), _programNameHash(hashName(programName)), _properties(properties),
      _defines(defines.begin(), defines.end()) {
    // This constructor sets no parent, so an unset word resolves straight to the default table.
    std::fill(std::begin(_states), std::end(_states), UNSET);
    generateDefinesKey();
}

Pass::~Pass() {
    if (_parent != nullptr) _parent->release();
}

void Pass::setParent(Pass* parent) {
    if (parent == _parent) return;
    // The new parent is retained before the old one is released, since the old parent may hold the
    // last reference to the new one.
    if (parent != nullptr) parent->retain();
    Pass* old = _parent;
    _parent = parent;
    if (old != nullptr) old->release();
}

void Pass::setCullMode(uint16_t mode) { _states[CULL_MODE] = mode; }

void Pass::setBlend(bool blend, uint16_t blendEq, uint16_t blendSrc, uint16_t blendDst, uint16_t blendAlphaEq,
                    uint16_t blendSrcAlpha, uint16_t blendDstAlpha, uint32_t blendColor) {
    _states[BLEND] = blend ? 1 : 0;
    _states[BLEND_EQ] = blendEq;
    _states[BLEND_SRC] = blendSrc;
    _states[BLEND_DST] = blendDst;
    _states[BLEND_ALPHA_EQ] = blendAlphaEq;
    _states[BLEND_SRC_ALPHA] = blendSrcAlpha;
    _states[BLEND_DST_ALPHA] = blendDstAlpha;
    _states[BLEND_COLOR] = static_cast<int32_t>(blendColor);
}

void Pass::setDepth(bool depthTest, bool depthWrite, uint16_t depthFunc) {
    _states[DEPTH_TEST] = depthTest ? 1 : 0;
    _states[DEPTH_WRITE] = depthWrite ? 1 : 0;
    _states[DEPTH_FUNC] = depthFunc;
}

void Pass::setStencilFront(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp,
                           uint16_t zPassOp, uint8_t writeMask) {
    setStencilFace(STENCIL_FUNC_FRONT, func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
}

void Pass::setStencilBack(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                          uint8_t writeMask) {
    setStencilFace(STENCIL_FUNC_BACK, func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
}

void Pass::setStencilFace(size_t first, uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp,
                          uint16_t zPassOp, uint8_t writeMask) {
    // Configuring either face also switches the stencil test on; to keep it off, call
    // setStencilTest(false) afterwards.
    _states[STENCIL_TEST] = 1;
    const int32_t words[] = {func, ref, mask, failOp, zFailOp, zPassOp, writeMask};
    // Relies on the seven words of a face being adjacent in StateIndex and in this order: the
    // front face fills 13 to 19, the back face 20 to 26.
    std::copy(std::begin(words), std::end(words), _states + first);
}

int32_t Pass::getState(size_t index) const {
    if (index >= STATE_COUNT) return 0;
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        // A child that sets blend to 0 overrides a parent with 1, because only UNSET passes the
        // search on.
        if (p->_states[index] != UNSET) return p->_states[index];
    }
    return DEFAULT_STATES[index];
}

const std::string& Pass::getStage() const {
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        if (!p->_stage.empty()) return p->_stage;
    }
    // No pass in the chain has a stage, so this is an empty string. Returning the member keeps the
    // reference valid after the call.
    return _stage;
}

const Pass::Parameter* Pass::getProperty(const std::string& name) const { return getProperty(hashName(name)); }

const Pass::Parameter* Pass::getProperty(uint64_t nameHash) const {
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        auto it = p->_properties.find(nameHash);
        // The pointer leads into the owning pass's map. Callers must not keep it past that pass or
        // past a copy() into it.
        if (it != p->_properties.end()) return &it->second;
    }
    return nullptr;
}

void Pass::setProperty(const std::string& name, const Parameter& parameter) { setProperty(hashName(name), parameter); }

void Pass::setProperty(uint64_t nameHash, const Parameter& parameter) { _properties[nameHash] = parameter; }

void Pass::setTexture(const std::string& name, Texture* texture) { setTexture(hashName(name), texture); }

void Pass::setTexture(uint64_t nameHash, Texture* texture) {
    auto it = _properties.find(nameHash);
    // Copy on write: an inherited parameter is first copied into this pass, so the parent and its
    // other children keep their texture. A name unknown to the whole chain is ignored, because
    // there is no parameter to take the type and name from.
    if (it == _properties.end()) {
        const Parameter* inherited = _parent != nullptr ? _parent->getProperty(nameHash) : nullptr;
        if (inherited == nullptr) return;
        it = _properties.emplace(nameHash, *inherited).first;
    }
    Parameter& parameter = it->second;
    parameter.setValue(texture);
    // Only a 2D texture that is actually set can decide the alpha atlas define; otherwise the
    // define stays as it was.
    if (parameter.getType() != Parameter::Type::TEXTURE_2D || parameter.getValue() == nullptr) return;

    const bool alphaAtlas = static_cast<Texture*>(parameter.getValue())->isAlphaAtlas();
    const std::string key = "ENGINE_USE_ALPHA_ATLAS_" + parameter.getName();
    // A parameter named "texture" uses the key ENGINE_USE_ALPHA_ATLAS_texture. An ordinary texture
    // adds no define unless the chain already has one; then false is stored here, which also
    // overrides a true set by a parent.
    if (alphaAtlas || getDefine(key) != nullptr) define(key, Value(alphaAtlas));
}

const Value* Pass::getDefine(const std::string& name) const {
    for (const Pass* p = this; p != nullptr; p = p->_parent) {
        auto it = p->_defines.find(name);
        if (it != p->_defines.end()) return &it->second;
    }
    return nullptr;
}

void Pass::define(const std::string& name, const Value& value) {
    Value& stored = _defines[name];
    // An unchanged value leaves the hash valid, so the rebuild is skipped.
    if (stored == value) return;
    stored = value;
    generateDefinesKey();
}

void Pass::generateDefinesKey() {
    std::string key;
    // The map iterates in name order, so the same defines give the same key however they were
    // added: A = 1 and B = 0 always give "A1B0".
    for (const auto& entry : _defines) {
        key += entry.first;
        key += std::to_string(entry.second.asUnsignedInt());
    }
    _definesHash = 0;
    hash_combine(_definesHash, hashName(key));
}

void Pass::extractDefines(uint64_t& seed, std::vector<const Defines*>& maps) const {
    // The parent goes first so that hashes and maps run from the root to this pass. The collected
    // pointers are borrowed and valid only while the passes live.
    if (_parent != nullptr) _parent->extractDefines(seed, maps);
    hash_combine(seed, _definesHash);
    maps.push_back(&_defines);
}

void Pass::copyList(const RefVector<Pass>& from, RefVector<Pass>& to) {
    // From a snapshot: `from` may be `to`.
    const RefVector<Pass> source(from);
    to.clear();
    for (Pass* pass : source) {
        auto* copied = new Pass();
        copied->copy(*pass);
        to.pushBack(copied);
        // The list now holds its own reference, so the one from creation is dropped and the list
        // is the sole owner.
        copied->release();
    }
}

void Pass::copy(const Pass& other) {
    _programName = other._programName;
    _programNameHash = other._programNameHash;
    // The parent is shared, not cloned, so later changes to it show through in both passes.
    setParent(other._parent);
    _stage = other._stage;
    // Copying a pass onto itself has nothing to transfer, so the map assignments are skipped.
    if (&other != this) {
        _defines = other._defines;
        _properties = other._properties;
    }
    _definesHash = other._definesHash;
    // UNSET words are copied as they are, so the copy inherits the same states as the source.
    std::copy(std::begin(other._states), std::end(other._states), std::begin(_states));
}

} // namespace renderer
} // namespace engine
