#pragma once
// The game host's command line and run: `game-host [options] GAME_DIR`.

// Runs the game and returns the process's exit status.
int runGameHost(int argc, char** argv);
