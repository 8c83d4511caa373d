#pragma once

// The GL command buffer's opcodes by their calls' script names, for script
// text that writes commands: "var OP = {activeTexture: 0, ...};".
#include "engine/bindings/manual/jsb_opengl_manual.h"

#include <string>

namespace testsupport {

inline std::string opcodeScript() {
    std::string text = "var OP = {";
    for (size_t i = 0; i < JSB_glFunctionCount; ++i) {
        if (JSB_glFunctions[i].opcode < 0) continue;
        text += std::string(JSB_glFunctions[i].scriptName) + ": " + std::to_string(JSB_glFunctions[i].opcode) + ", ";
    }
    return text + "};";
}

} // namespace testsupport
