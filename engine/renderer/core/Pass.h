#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/RefVector.h"
#include "engine/foundation/Value.h"
#include "engine/renderer/core/TechniqueParameter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace renderer {

class Texture;

// One draw configuration: program name, uniform values, shader defines, 27
// render-state words and a stage. Passes form parent chains; every lookup
// walks from the pass towards the root, so a child stores only what it
// overrides. A child retains its parent.
class Pass final : public Ref {
public:
    using Parameter = TechniqueParameter;
    using Properties = std::unordered_map<uint64_t, Parameter>;
    using Defines = std::map<std::string, Value>;

    enum StateIndex : size_t {
        CULL_MODE = 0,
        BLEND,
        BLEND_EQ,
        BLEND_SRC,
        BLEND_DST,
        BLEND_ALPHA_EQ,
        BLEND_SRC_ALPHA,
        BLEND_DST_ALPHA,
        BLEND_COLOR,
        DEPTH_TEST,
        DEPTH_WRITE,
        DEPTH_FUNC,
        STENCIL_TEST,
        STENCIL_FUNC_FRONT,
        STENCIL_REF_FRONT,
        STENCIL_MASK_FRONT,
        STENCIL_FAIL_OP_FRONT,
        STENCIL_ZFAIL_OP_FRONT,
        STENCIL_ZPASS_OP_FRONT,
        STENCIL_WRITE_MASK_FRONT,
        STENCIL_FUNC_BACK,
        STENCIL_REF_BACK,
        STENCIL_MASK_BACK,
        STENCIL_FAIL_OP_BACK,
        STENCIL_ZFAIL_OP_BACK,
        STENCIL_ZPASS_OP_BACK,
        STENCIL_WRITE_MASK_BACK,
        STATE_COUNT
    };
    // -1 in a pass means "not set here": the word comes from the parent.
    static constexpr int32_t UNSET = -1;
    // What a word resolves to when no pass of the chain sets it.
    static const int32_t DEFAULT_STATES[STATE_COUNT];

    Pass();
    explicit Pass(const std::string& programName, Pass* parent = nullptr);
    Pass(const std::string& programName, const Properties& properties, const ValueMap& defines);
    ~Pass() override;

    void setCullMode(uint16_t mode);
    void setBlend(bool blend, uint16_t blendEq, uint16_t blendSrc, uint16_t blendDst, uint16_t blendAlphaEq,
                  uint16_t blendSrcAlpha, uint16_t blendDstAlpha, uint32_t blendColor);
    void setDepth(bool depthTest, bool depthWrite, uint16_t depthFunc);
    void setStencilFront(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                         uint8_t writeMask);
    void setStencilBack(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                        uint8_t writeMask);
    // Word STENCIL_TEST alone.
    void setStencilTest(bool enabled) { _states[STENCIL_TEST] = enabled ? 1 : 0; }

    int32_t getState(size_t index) const;
    // This pass's own word (UNSET when it inherits).
    int32_t getOwnState(size_t index) const { return _states[index]; }
    const std::string& getStage() const;
    void setStage(const std::string& stage) { _stage = stage; }

    const Parameter* getProperty(const std::string& name) const;
    const Parameter* getProperty(uint64_t nameHash) const;
    void setProperty(const std::string& name, const Parameter& parameter);
    void setProperty(uint64_t nameHash, const Parameter& parameter);
    const Properties& getOwnProperties() const { return _properties; }

    void setTexture(const std::string& name, Texture* texture);
    void setTexture(uint64_t nameHash, Texture* texture);

    const Value* getDefine(const std::string& name) const;
    void define(const std::string& name, const Value& value);
    const Defines& getOwnDefines() const { return _defines; }
    uint64_t getDefinesHash() const { return _definesHash; }
    // Combines the defines hash of each pass from the root down into `seed`
    // and appends their define maps in that order.
    void extractDefines(uint64_t& seed, std::vector<const Defines*>& maps) const;

    void copy(const Pass& other);
    // Replaces `to` by copies of the passes of `from` (which may be `to`).
    static void copyList(const RefVector<Pass>& from, RefVector<Pass>& to);

    const std::string& getProgramName() const { return _programName; }
    uint64_t getProgramNameHash() const { return _programNameHash; }
    Pass* getParent() const { return _parent; }

private:
    void setParent(Pass* parent);
    void setStencilFace(size_t first, uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp,
                        uint16_t zPassOp, uint8_t writeMask);
    void generateDefinesKey();

    std::string _programName;
    uint64_t _programNameHash = 0;
    Pass* _parent = nullptr;
    Properties _properties;
    Defines _defines;
    uint64_t _definesHash = 0;
    int32_t _states[STATE_COUNT];
    std::string _stage;
};

} // namespace renderer
} // namespace engine
