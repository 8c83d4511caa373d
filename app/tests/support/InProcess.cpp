/*
 * Wraps the caller's options in a main-style argument list and runs the host on it.
 */
#include "app/tests/support/InProcess.h"

#include "app/HostMain.h"

int runInProcess(const GameFolder& game, std::vector<std::string> args) {
    args.insert(args.begin(), "game-host");
    args.insert(args.end(), {"--writable", game.writable(), game.path()});
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged from here.
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return runGameHost(static_cast<int>(args.size()), argv.data());
}
