#pragma once

// Script start-up support: the script key, the script-file reader installed
// in the script engine, require/requireModule, and the global script
// functions with the objects `jsb` and `__gl`.
#include "engine/bindings/jswrapper/Value.h"
#include "engine/events/ScriptObjects.h"

#include <string>

namespace se {
class Object;
}

namespace engine {
class ThreadPool;
}

// Sets the key that ".jsc" script files are decrypted with.
void jsb_set_xxtea_key(const std::string& key);
// Installs the script-file reader in the script engine (once per process).
void jsb_init_file_operation_delegate();
// Runs a script file in the global scope; the completion value goes to ret.
bool jsb_run_script(const std::string& filePath, se::Value* ret = nullptr);
// Loads a module once and gives its exports; relative paths that are not
// found as given are tried against requiringDir.
bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& requiringDir);

// Registration callback: `jsb`, `__gl`, the global script functions and
// "performance.now".
bool jsb_register_global_variables(se::Object* global);
// Gives the bound class global[ns][cls] the script framework's "extend".
bool jsb_set_extend_property(const char* ns, const char* clsName);

// The pool of three threads that decodes images for scripts; null from the
// start of a clean-up to the next registration.
engine::ThreadPool* jsb_get_image_thread_pool();
