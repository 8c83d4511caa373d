#pragma once
// The effect labels draw with in tests, fuzz targets and benchmarks: one
// blended "opaque" pass without culling (label quads wind clockwise) that
// declares the "texture" the quads sample. Needs no test framework.

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/tests/support/EffectOfPass.h"

#include <string>

namespace texttest {

// A new effect of one pass of `program`; the caller releases it.
inline engine::renderer::Effect* makeLabelEffect(const std::string& program = "label") {
    using namespace engine::renderer;
    Pass::Properties properties;
    properties[hashName("texture")] = TechniqueParameter("texture", TechniqueParameter::Type::TEXTURE_2D);
    auto* pass = new Pass(program, properties, engine::ValueMap());
    pass->setStage("opaque");
    pass->setCullMode(GL_NONE);
    pass->setBlend(true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_SRC_ALPHA,
                   GL_ONE_MINUS_SRC_ALPHA, 0xffffffff);
    return rendertest::effectOfPass(pass, "label");
}

} // namespace texttest
