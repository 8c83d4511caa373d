#pragma once

#include "tests/support/HostProcess.h"

#include <string>
#include <vector>

// Runs the host inside the test process with the arguments, the game's
// writable directory and the game folder; its exit status.
int runInProcess(const GameFolder& game, std::vector<std::string> args);
