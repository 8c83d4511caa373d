/*
 * Runs named script cases inside the host and turns the lines they print back into data for the
 * tests. In the script, done() sets a countdown of 12 ticks, and gameTick starts the next queued
 * case when it reaches zero. On the C++ side the "JS: X " prefix is cut off first, then the first
 * space splits each line into a key and its text.
 */
#include "ScriptCases.h"

#include <gtest/gtest.h>

const char* const kScriptCasesRunner = R"JS(
var current = '';
var log = function (s) { console.log('X ' + current + ' ' + s); };
var cases = [], queue = [], quiet = 0;
globalThis.test = function (name, fn) { cases.push([name, fn]); };
globalThis.later = function (ticks, fn) { queue.push([ticks, fn]); };
function next() {
    var c = cases.shift();
    if (!c) { close(); return; }
    current = c[0];
    c[1](function () { quiet = 12; });
}
globalThis.gameTick = function () {
    var due = queue; queue = [];
    due.forEach(function (q) { if (--q[0] <= 0) q[1](); else queue.push(q); });
    if (quiet > 0 && --quiet === 0) next();
};
globalThis.start = function () { later(1, next); };
)JS";

std::map<std::string, std::vector<std::string>> byCase(const HostRun& run) {
    std::map<std::string, std::vector<std::string>> lines;
    for (const std::string& line : linesWithPrefix(run.out, "JS: X ")) {
        const size_t space = line.find(' ');
        // Without a space the whole line is the key and the text is empty; "a b c" gives key "a"
        // and text "b c".
        lines[line.substr(0, space)].push_back(space == std::string::npos ? "" : line.substr(space + 1));
    }
    return lines;
}

StartsSeen eventsByStart(const HostRun& run) {
    StartsSeen seen;
    std::string current;
    for (const std::string& line : linesWithPrefix(run.out, "JS: X ")) {
        const size_t space = line.find(' ');
        const std::string what = line.substr(0, space), id = line.substr(space + 1);
        if (what == "start") {
            current = id;
            ++seen.starts;
            continue;
        }
        // An event before the first start is a stray too, as current is still empty then. Strays
        // are counted in events all the same.
        if (id != current) seen.strays.push_back(line);
        ++seen.events[what];
    }
    return seen;
}

StartsSeen expectCleanRestarts(const HostRun& run, size_t starts) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    StartsSeen seen = eventsByStart(run);
    EXPECT_EQ(seen.strays, std::vector<std::string>{}) << run.out;
    EXPECT_GE(seen.starts, starts);
    return seen;
}
