#pragma once

// The particle simulator binding's hand-written pieces; the rows of
// jsb_engine_particle_auto.cpp bind them.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/particle/ParticleSimulator.h"

namespace jsb::particle {

// Any value: a function, or anything else, which removes the callback.
struct ScriptFunction {
    se::Object* fn = nullptr;
};
bool seval_to_ScriptFunction(const se::Value& v, ScriptFunction* out);

// The function is called with the simulator's script object as `this`, kept
// for that object until it is replaced or removed.
void setFinishedCallback(engine::ParticleSimulator* simulator, const ScriptFunction& arg);
void setStopCallback(engine::ParticleSimulator* simulator, const ScriptFunction& arg);

// Gives the class the scripts' class-extension function as its "extend".
void extendParticleSimulator();

} // namespace jsb::particle
