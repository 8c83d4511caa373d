#pragma once
// jsb.loadFont: font files scripts register for the canvas.

namespace se {
class Object;
}

// Defines "loadFont" on `jsb`; always succeeds.
bool jsb_register_loadFont(se::Object* global);
// Its place in the module registration list.
bool register_platform_bindings(se::Object* global);
