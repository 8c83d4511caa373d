#pragma once

#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/Technique.h"

#include <string>

namespace rendertest {

// A new effect (its one reference is the caller's) whose one technique holds
// `pass`; the caller's reference to the pass goes to the effect.
inline engine::renderer::Effect* effectOfPass(engine::renderer::Pass* pass, const std::string& technique = "t") {
    using namespace engine::renderer;
    engine::RefVector<Pass> passes;
    passes.pushBack(pass);
    pass->release();
    auto* tech = new Technique(technique, passes);
    engine::RefVector<Technique> techniques;
    techniques.pushBack(tech);
    tech->release();
    auto* effect = new Effect();
    effect->init(techniques);
    return effect;
}

} // namespace rendertest
