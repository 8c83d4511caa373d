#pragma once
// The program's script binding modules, registered with the script engine in
// one fixed order at every start.

#include <functional>

namespace se {
class Object;
}

// Adds the class-registry and autorelease-pool hooks and the 25 registration
// callbacks to the script engine; they run when the engine starts.
bool jsb_register_all_modules();

// Called with each registration callback's name just before it runs (tests).
void jsb_set_module_registration_observer(const std::function<void(const char*)>& observer);

// Registration callbacks declared here rather than in a module header.
bool register_all_engine(se::Object* global);
bool register_all_engine_manual(se::Object* global);
bool register_platform_bindings(se::Object* global);
bool register_all_network(se::Object* global);
bool register_all_network_manual(se::Object* global);
bool register_all_xmlhttprequest(se::Object* global);
bool register_all_extension(se::Object* global);
bool register_all_audioengine(se::Object* global);
bool register_all_websocket(se::Object* global);
bool register_all_socketio(se::Object* global);
bool register_all_engine_spine(se::Object* global);
bool register_all_spine_manual(se::Object* global);
bool register_all_engine_dragonbones(se::Object* global);
bool register_all_dragonbones_manual(se::Object* global);
bool register_all_engine_particle(se::Object* global);
bool register_all_video(se::Object* global);
bool register_all_webview(se::Object* global);
