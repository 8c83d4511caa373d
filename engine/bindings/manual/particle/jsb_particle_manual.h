#pragma once

// The particle simulator binding's hand-written pieces; the rows of
// jsb_engine_particle_auto.cpp bind them.
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/particle/ParticleSimulator.h"

namespace jsb::particle {

// The function is called with the simulator's script object as `this`, kept
// for that object until it is replaced or removed (by a ScriptFunction that
// is no function).
void setFinishedCallback(engine::ParticleSimulator* simulator, const ScriptFunction& arg);
void setStopCallback(engine::ParticleSimulator* simulator, const ScriptFunction& arg);

// Gives the class the scripts' class-extension function as its "extend".
void extendParticleSimulator();

} // namespace jsb::particle
