// Shader template text: loop unrolling and integer define substitution. The
// input is "NAME=NUMBER" lines, a NUL byte, then the template text; without a
// NUL all of it is the template.
#include "engine/renderer/core/ShaderSource.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace engine;
using namespace engine::renderer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string header = split == std::string::npos ? std::string() : input.substr(0, split);
    const std::string source = split == std::string::npos ? input : input.substr(split + 1);

    DefineMap low, high;
    size_t lineStart = 0;
    for (int n = 0; lineStart < header.size() && n < 16; ++n) {
        size_t lineEnd = header.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = header.size();
        const std::string line = header.substr(lineStart, lineEnd - lineStart);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            DefineMap& map = (n % 2) != 0 ? high : low;
            map[line.substr(0, eq)] = Value(std::atoi(line.substr(eq + 1, 9).c_str()));
        }
        lineStart = lineEnd + 1;
    }

    const DefineMaps maps = {&low, &high};
    const std::string substituted = substituteIntegerDefines(source, maps);
    const std::string unrolled = unrollLoops(substituted);
    // Each loop grows to at most the cap; no loop leaves text unchanged.
    if (substituted.find("#pragma for ") == std::string::npos && unrolled != substituted) abort();
    if (unrolled.size() > substituted.size() + (substituted.size() / 14 + 1) * (kMaxUnrolledLoopBytes + 1024)) abort();
    const std::string block = definesBlock(maps);
    if (block.empty() || block.back() != '\n') abort();
    return 0;
}
