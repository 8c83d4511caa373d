#include "engine/bindings/manual/jsb_dragonbones_manual.h"

bool register_all_dragonbones_manual(se::Object* obj) {
    (void)obj;
    return true;
}
