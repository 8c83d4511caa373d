#pragma once

// Script class of the particle simulator in the namespace "middleware".
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: creates "middleware" on the global object when
// absent and registers "ParticleSimulator".
bool register_all_engine_particle(se::Object* obj);
