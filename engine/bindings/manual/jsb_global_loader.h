#pragma once

// Script loading: the script key, the script-file reader installed in the
// script engine (".jsc" siblings decrypted, gzip inside inflated) and the
// module loader behind "require" and "requireModule".
#include "engine/bindings/jswrapper/Value.h"

#include <string>

// Sets the key that ".jsc" script files are decrypted with.
void jsb_set_xxtea_key(const std::string& key);
// Installs the script-file reader in the script engine (once per process).
void jsb_init_file_operation_delegate();
// Runs a script file in the global scope; the completion value goes to ret.
bool jsb_run_script(const std::string& filePath, se::Value* ret = nullptr);
// Loads a module once and gives its exports; relative paths that are not
// found as given are tried against requiringDir.
bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& requiringDir);
