#pragma once
// Games of named cases for the network host tests. Cases run one after
// another; each prints "X <case> <text>" lines through log() and calls
// done(); a few quiet ticks separate cases, so a stray late event shows up
// under its own case. The last case closes the host. later(ticks, fn) runs
// fn that many frames on.

#include "tests/support/HostProcess.h"

#include <map>
#include <string>
#include <vector>

extern const char* const kScriptCasesRunner;

// The lines each case printed, by case name.
std::map<std::string, std::vector<std::string>> byCase(const HostRun& run);

// Lines "X start <id>" and "X <event> <id>" of runs that restart: the number
// of starts, how often each event came, and the lines whose id is not that of
// the start they came in.
struct StartsSeen {
    size_t starts = 0;
    std::map<std::string, size_t> events;
    std::vector<std::string> strays;
};
StartsSeen eventsByStart(const HostRun& run);
// Checks a restarting run: status 0, at least `starts` starts and no event
// of one start seen in another; returns what it saw.
StartsSeen expectCleanRestarts(const HostRun& run, size_t starts);
