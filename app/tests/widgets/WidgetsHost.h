#pragma once
// Runs of the host inside the test process for the widget tests, with the
// events file written beside the game and standard output kept.

#include "tests/support/HostProcess.h"

#include <string>
#include <vector>

namespace widgetstest {

using Lines = std::vector<std::string>;

struct Run {
    int status = -1;
    std::string out;
    Lines lines;
};

Run runInProcess(const GameFolder& game, std::vector<std::string> args, const std::string& events = "");

// In output order: script lines "JS: TAG ..." without "JS: TAG ", and the
// host's lines that start with one of `host`.
Lines picked(const Run& run, const std::string& tag, const std::vector<std::string>& host);

// Adapter lines that run `steps[n]` (when the game defines it) at the n-th tick.
constexpr const char* kSteps = R"JS(
var ticks = 0;
globalThis.gameTick = function () { ticks++; if (globalThis.steps && steps[ticks]) steps[ticks](); };
)JS";

} // namespace widgetstest
