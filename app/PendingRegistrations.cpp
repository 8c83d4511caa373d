// Registration callbacks of modules that are not on this host yet. Each keeps
// its place in the registration order, registers nothing and returns true;
// a module that lands replaces its function here with the real one.

#include "app/ModuleRegistration.h"

#define PENDING_REGISTRATION(name)                                                                                     \
    bool name(se::Object*) { return true; }

PENDING_REGISTRATION(register_all_engine_dragonbones)
PENDING_REGISTRATION(register_all_dragonbones_manual)
