// Local storage through the host program: what a game writes is there after
// __restartVM, after a second run and after the host is killed mid-write.
#include "tests/support/HostProcess.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The "S " mark, behind the host's own "JS: ", lets the tests pick out script lines with the
// prefix "JS: S ".
const char kBuiltin[] = "var log = function (s) { console.log('S ' + s); };\n";

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// Path and SQL each stand between single quotes in the command, so neither may contain one; the
// queries below therefore use no string literals.
std::string sqliteTool(const std::string& path, const std::string& sql) {
    return testsupport::commandOutput("sqlite3 '" + path + "' '" + sql + "'");
}

// Each run starts main.js twice: the first start finds no 'restarted' key, sets it and restarts
// the VM; the second finds it, removes it and raises 'runs'. Run 0 logs "runs 0" twice and stores
// 1, run 1 logs "runs 1" twice and stores 2.
TEST(StorageHost, DataSurvivesRestartAndASecondRun) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", kBuiltin);
    game.write("main.js", R"JS(
        var ls = sys.localStorage;
        var runs = Number(ls.getItem('runs') || 0);
        log('runs ' + runs + ' restarted ' + ls.getItem('restarted'));
        if (ls.getItem('restarted') === null) {
            ls.setItem('restarted', 'yes');
            __restartVM();
        } else {
            ls.removeItem('restarted');
            ls.setItem('runs', runs + 1);
        }
    )JS");
    // Both runs share one game folder, so the second reads what the first stored.
    for (int run = 0; run < 2; ++run) {
        const HostRun r = runHost({"--frames", "3", "--fast"}, game);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string n = std::to_string(run);
        EXPECT_EQ(joined(linesWithPrefix(r.out, "JS: S ")),
                  "runs " + n + " restarted null\nruns " + n + " restarted yes\n");
    }
    // 'restarted' was removed at the end of each run, which leaves a single row.
    EXPECT_EQ(sqliteTool(game.writable() + "/jsb.sqlite", "SELECT key, value FROM data;"), "runs|2\n");
}

TEST(StorageHost, AKilledHostLosesNoAnnouncedKey) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", kBuiltin);
    // Reads between the writes as a game would; every key is announced once
    // its setItem returned.
    game.write("main.js", R"JS(
        var ls = sys.localStorage, n = 0;
        globalThis.gameTick = function () {
            for (var i = 0; i < 20; i++, n++) {
                ls.setItem('k' + n, 'value ' + n);
                ls.getItem('k' + n);
                if (n % 10 === 0) ls.key(0);
                log('wrote ' + n);
            }
        };
    )JS");
    // The script never ends by itself; the 300th announcement is what triggers the kill.
    const HostRun r = runHostAndSignal({"--fast"}, game, "S wrote 300\n", SIGKILL);
    EXPECT_EQ(r.status, 128 + SIGKILL);
    const std::vector<std::string> wrote = linesWithPrefix(r.out, "JS: S wrote ");
    ASSERT_FALSE(wrote.empty());
    // The host may write on until the signal lands, so the checks use the last key announced, not
    // 300.
    const int last = std::stoi(wrote.back());
    EXPECT_GE(last, 300);
    const std::string db = game.writable() + "/jsb.sqlite";
    EXPECT_EQ(sqliteTool(db, "PRAGMA integrity_check;"), "ok\n");
    // substr drops the leading 'k' and the cast makes the comparison numeric. A key stored but not
    // yet announced at the kill lies above the last one and is left out. Numbering starts at 0, so
    // a last key of 300 means 301 rows.
    const std::string count = sqliteTool(
        db, "SELECT count(*) FROM data WHERE CAST(substr(key, 2) AS INTEGER) <= " + std::to_string(last) + ";");
    EXPECT_EQ(count, std::to_string(last + 1) + "\n");
    EXPECT_EQ(
        sqliteTool(db, "SELECT value FROM data WHERE CAST(substr(key, 2) AS INTEGER) = " + std::to_string(last) + ";"),
        "value " + std::to_string(last) + "\n");
}

// Storage calls without a database fall back to null, an empty key and length 0, and the host
// still exits with 0.
TEST(StorageHost, AFolderThatCannotTakeTheDatabaseReportsAndRuns) {
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", kBuiltin);
    game.write("main.js", R"JS(
        var ls = sys.localStorage;
        ls.setItem('k', 'v');
        log('get ' + ls.getItem('k') + ' key "' + ls.key(0) + '" length ' + ls.length);
        ls.removeItem('k');
        ls.clear();
    )JS");
    // A directory where the database file would be: the open fails even for root.
    ASSERT_TRUE(testsupport::writeFile(game.writable() + "/jsb.sqlite/.keep", ""));
    const HostRun r = runHost({"--frames", "2", "--fast"}, game);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(joined(linesWithPrefix(r.out, "JS: S ")), "get null key \"\" length 0\n");
    // Each message once, in the order the calls ran.
    size_t at = 0;
    // The three read errors come before "JS: S get null" because the script evaluates log's
    // argument before calling it.
    for (const char* line :
         {"Error in CREATE TABLE\n", "Error initializing DB\n", "Error in localStorage.setItem()\n",
          "Error in localStorage.getItem()\n", "Error in localStorage.key(n)\n", "Error in localStorage.length\n",
          "JS: S get null", "Error in localStorage.removeItem()\n", "Error in localStorage.clear()\n"}) {
        // Searching from the previous match enforces the order: a message printed too early is not
        // found.
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << r.out;
        EXPECT_EQ(countOf(r.out, line), 1u) << line;
        at = found;
    }
}

} // namespace
