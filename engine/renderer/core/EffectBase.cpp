/*
 * Applies define, property and render state edits to passes, and looks values up in them. The
 * passes come from the virtual getPasses, so the same code edits an Effect's current technique or
 * an EffectVariant's child passes. Setters go through forPasses and getters through findInPasses,
 * which between them settle what a pass index means; the public methods add just a log message and
 * the call to make on a pass.
 */
#include "engine/renderer/core/EffectBase.h"

#include "engine/foundation/Log.h"

namespace engine {
namespace renderer {

// The message is a format string and needs exactly one %d, for the index. With -1 and an empty
// pass list nothing is applied, yet the result is still true.
template <typename F>
bool EffectBase::forPasses(int passIdx, const char* message, F&& apply) {
    const RefVector<Pass>& passes = getPasses();
    if (passIdx == -1) {
        for (Pass* pass : passes) apply(pass);
        return true;
    }
    // With two passes, 0 and 1 are accepted, while 2 and -2 are logged and refused; -1 has been
    // dealt with above.
    if (passIdx < 0 || static_cast<size_t>(passIdx) >= passes.size()) {
        engine::log(message, passIdx);
        return false;
    }
    apply(passes[static_cast<size_t>(passIdx)]);
    return true;
}

// A null result can mean that no selected pass has the name or that the index was bad; the second
// case alone is logged.
template <typename T, typename F>
const T* EffectBase::findInPasses(int passIdx, const char* message, F&& lookup) const {
    const RefVector<Pass>& passes = getPasses();
    if (passIdx == -1) {
        for (const Pass* pass : passes) {
            // Pass order decides: if passes 0 and 1 both know the name with different values, the
            // caller sees that of pass 0.
            if (const T* found = lookup(pass)) return found;
        }
        return nullptr;
    }
    if (passIdx < 0 || static_cast<size_t>(passIdx) >= passes.size()) {
        engine::log(message, passIdx);
        return nullptr;
    }
    return lookup(passes[static_cast<size_t>(passIdx)]);
}

const Value* EffectBase::getDefine(const std::string& name, int passIdx) const {
    // The result type is spelled out because it appears only in the return type, where it cannot
    // be deduced from the arguments.
    return findInPasses<Value>(passIdx, "D/renderer (43): EffectBase::getDefine error passIdx [%d]",
                               [&](const Pass* p) { return p->getDefine(name); });
}

void EffectBase::define(const std::string& name, const Value& value, int passIdx) {
    forPasses(passIdx, "D/renderer (66): EffectBase::define error passIdx [%d]",
              [&](Pass* p) { p->define(name, value); });
}

const TechniqueParameter* EffectBase::getProperty(const std::string& name, int passIdx) const {
    return findInPasses<TechniqueParameter>(passIdx, "D/renderer (86): EffectBase::getProperty error passIdx [%d]",
                                            [&](const Pass* p) { return p->getProperty(name); });
}

void EffectBase::setProperty(const std::string& name, const TechniqueParameter& parameter, int passIdx) {
    forPasses(passIdx, "D/renderer (109): EffectBase::setProperty error passIdx [%d]",
              [&](Pass* p) { p->setProperty(name, parameter); });
}

// Textures take a separate overload because they go to the pass through setTexture and not as a
// ready-made TechniqueParameter.
void EffectBase::setProperty(const std::string& name, Texture* texture, int passIdx) {
    forPasses(passIdx, "D/renderer (129): EffectBase::setProperty error passIdx [%d]",
              [&](Pass* p) { p->setTexture(name, texture); });
}

void EffectBase::setCullMode(uint16_t cullMode, int passIdx) {
    forPasses(passIdx, "D/renderer (149): EffectBase::setCullMode error passIdx [%d]",
              [&](Pass* p) { p->setCullMode(cullMode); });
}

void EffectBase::setBlend(bool blend, uint16_t blendEq, uint16_t blendSrc, uint16_t blendDst, uint16_t blendAlphaEq,
                          uint16_t blendSrcAlpha, uint16_t blendDstAlpha, uint32_t blendColor, int passIdx) {
    forPasses(passIdx, "D/renderer (167): EffectBase::setBlend error passIdx [%d]", [&](Pass* p) {
        p->setBlend(blend, blendEq, blendSrc, blendDst, blendAlphaEq, blendSrcAlpha, blendDstAlpha, blendColor);
    });
}

void EffectBase::setStencilTest(bool enabled, int passIdx) {
    forPasses(passIdx, "D/renderer (185): EffectBase::setStencilTest error passIdx [%d]",
              [&](Pass* p) { p->setStencilTest(enabled); });
}

void EffectBase::setStencil(uint16_t func, int32_t ref, uint8_t mask, uint16_t failOp, uint16_t zFailOp,
                            uint16_t zPassOp, uint8_t writeMask, int passIdx) {
    // Front and back faces get identical settings, so two-sided stencil differences cannot be
    // expressed through this method.
    forPasses(passIdx, "D/renderer (203): EffectBase::setStencil error passIdx [%d]", [&](Pass* p) {
        p->setStencilFront(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
        p->setStencilBack(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
    });
}

void EffectBase::setDepth(bool depthTest, bool depthWrite, uint16_t depthFunc, int passIdx) {
    forPasses(passIdx, "D/renderer (222): EffectBase::setDepth error passIdx [%d]",
              [&](Pass* p) { p->setDepth(depthTest, depthWrite, depthFunc); });
}

} // namespace renderer
} // namespace engine
