#pragma once

// The hand-written DragonBones bindings: members added to the classes of
// register_all_engine_dragonbones.
#include "engine/bindings/jswrapper/SeApi.h"

// Registration callback: runs after register_all_engine_dragonbones.
bool register_all_dragonbones_manual(se::Object* obj);
