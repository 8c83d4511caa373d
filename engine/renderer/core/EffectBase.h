#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/RefVector.h"
#include "engine/foundation/Value.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/TechniqueParameter.h"

#include <cstdint>
#include <string>

namespace engine {
namespace renderer {

class Texture;

// The per-pass editing shared by effect assets and their per-object variants.
// A pass index of -1 means every pass (getters: the first non-null answer);
// an index outside the pass list is reported and changes nothing.
class EffectBase : public Ref {
public:
    ~EffectBase() override = default;

    virtual RefVector<Pass>& getPasses() = 0;
    virtual const RefVector<Pass>& getPasses() const = 0;

    const Value* getDefine(const std::string& name, int passIdx = -1) const;
    void define(const std::string& name, const Value& value, int passIdx = -1);
    const TechniqueParameter* getProperty(const std::string& name, int passIdx = -1) const;
    void setProperty(const std::string& name, const TechniqueParameter& parameter, int passIdx = -1);
    void setProperty(const std::string& name, Texture* texture, int passIdx = -1);

    void setCullMode(uint16_t cullMode, int passIdx = -1);
    void setBlend(bool blend = false, uint16_t blendEq = 32774, uint16_t blendSrc = 1, uint16_t blendDst = 0,
                  uint16_t blendAlphaEq = 32774, uint16_t blendSrcAlpha = 1, uint16_t blendDstAlpha = 0,
                  uint32_t blendColor = 0xFFFFFFFF, int passIdx = -1);
    void setStencilTest(bool enabled, int passIdx = -1);
    void setStencil(uint16_t func, int32_t ref = 0, uint8_t mask = 0xFF, uint16_t failOp = 7680,
                    uint16_t zFailOp = 7680, uint16_t zPassOp = 7680, uint8_t writeMask = 0xFF, int passIdx = -1);
    void setDepth(bool depthTest = false, bool depthWrite = false, uint16_t depthFunc = 513, int passIdx = -1);

protected:
    EffectBase() = default;

private:
    // Runs `apply` on the selected passes; false (after the message) for a bad index.
    template <typename F>
    bool forPasses(int passIdx, const char* message, F&& apply);
    template <typename T, typename F>
    const T* findInPasses(int passIdx, const char* message, F&& lookup) const;
};

} // namespace renderer
} // namespace engine
