#pragma once

// The script class "JavaScriptObjCBridge": scripts call class methods of the
// classes in the platform class registry by class and selector name.

namespace se {
class Object;
}

// Registration callback: installs "JavaScriptObjCBridge" on the global object.
bool jsb_register_objc_bridge(se::Object* global);
