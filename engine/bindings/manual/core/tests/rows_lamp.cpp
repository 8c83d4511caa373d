// The rows of a class another file lists (rows_test.cpp).
#include "rows_lamp.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"

JSB_SHARED_CLASS_ROWS(rows, Lamp, Lamp)
JSB_OWNED_CONSTRUCTOR(rows, test, Lamp, Lamp)
JSB_PROPERTY(
    rows, Lamp, "watts", get_watts, [](Lamp* l) { return l->watts; }, set_watts,
    [](Lamp* l, int32_t w) { l->watts = w; })
JSB_METHOD(rows, Lamp, "brighter", brighter, [](Lamp* l, int32_t by) { return l->watts += by; })
