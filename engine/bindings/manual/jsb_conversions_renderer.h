#pragma once

// Conversions of the renderer's effect assets, effect properties and shader
// templates. Textures inside parameters are resolved through the class-checked
// native-pointer conversion: an object that is not a texture gives null.
#include "engine/bindings/jswrapper/Value.h"
#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/core/ProgramLib.h"
#include "engine/renderer/core/Technique.h"

#include <cstdint>
#include <string>
#include <vector>

// An array of technique objects {_name, _passes}; the techniques made are
// appended (and retained) even when a later one fails.
bool seval_to_EffectAsset(const se::Value& v, engine::RefVector<engine::renderer::Technique>* ret);
// One technique object; the technique is autoreleased.
bool seval_to_EffectTechnique(const se::Value& v, engine::renderer::Technique** ret);
// An object of parameter objects, keyed by the hash of each key; undefined or
// null clear the map.
bool seval_to_EffectProperty(const se::Value& v, engine::renderer::Pass::Properties* ret);
// {name, type, size, value} or a script texture.
bool seval_to_TechniqueParameter(const se::Value& v, engine::renderer::Technique::Parameter* ret);
// Sets the property `name` on every pass (passIndex -1) or on one pass that
// declares it, converted by the type it declares. With `directly` a typed
// array is shared (later script writes reach the uniform), else copied.
bool seval_to_Effect_setProperty(const std::string& name, const se::Value& value, engine::renderer::EffectBase* effect,
                                 int32_t passIndex, bool directly);
bool seval_to_ProgramLib_Template(const se::Value& v, engine::renderer::ProgramLib::Template* ret);
// Elements that do not convert are left out.
bool seval_to_std_vector_ProgramLib_Template(const se::Value& v,
                                             std::vector<engine::renderer::ProgramLib::Template>* ret);
