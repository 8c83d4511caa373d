/*
 * Runs the host within the calling process and turns its captured standard output into lines a
 * test can compare. A test passes a game folder, arguments and optional events to the runner, then
 * hands the returned run to the filter, which keeps that test's tagged script lines and chosen
 * host lines.
 */
#include "app/tests/widgets/WidgetsHost.h"

#include "app/tests/support/InProcess.h"

#include <gtest/gtest.h>

#include <sstream>

namespace widgetstest {

Run runInProcess(const GameFolder& game, std::vector<std::string> args, const std::string& events) {
    if (!events.empty()) {
        game.write("events.txt", events);
        args.insert(args.end(), {"--events", game.file("events.txt")});
    }
    Run run;
    testing::internal::CaptureStdout();
    run.status = ::runInProcess(game, args);
    run.out = testing::internal::GetCapturedStdout();
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
}

Lines picked(const Run& run, const std::string& tag, const std::vector<std::string>& host) {
    const std::string script = "JS: " + tag + " ";
    Lines out;
    for (const std::string& line : run.lines) {
        // A prefix match at position 0, so tag "r" takes "JS: r restart" as "restart" but leaves
        // "JS: ve a play" out.
        if (line.rfind(script, 0) == 0) {
            out.push_back(line.substr(script.size()));
            continue;
        }
        for (const std::string& h : host) {
            if (line.rfind(h, 0) == 0) {
                out.push_back(line);
                break;
            }
        }
    }
    return out;
}

} // namespace widgetstest
