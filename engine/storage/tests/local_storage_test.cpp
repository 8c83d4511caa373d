// The store on its own: what goes in comes back byte for byte, the table has
// the shape other tools see, and a store that cannot open reports every
// operation without crashing.

#include "engine/storage/LocalStorage.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::OutputCapture;

// The sqlite3 tool's answer to `sql` on the database at `path`.
std::string sqliteTool(const std::string& path, const std::string& sql) {
    return testsupport::commandOutput("sqlite3 '" + path + "' '" + sql + "'");
}

class LocalStorageTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::makeTempDir("storage"); }
    void TearDown() override {
        engine::closeLocalStorage();
        testsupport::removeTree(dir);
    }
    std::string dir;
};

std::vector<std::string> allKeys() {
    int length = 0;
    engine::getLocalStorageLength(&length);
    std::vector<std::string> keys;
    for (int i = 0; i < length; ++i) {
        std::string key;
        engine::getLocalStorageKey(i, &key);
        keys.push_back(key);
    }
    return keys;
}

TEST_F(LocalStorageTest, HostileKeysAndValuesComeBackVerbatim) {
    const std::string path = dir + "jsb.sqlite";
    engine::openLocalStorage(path);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'); DROP TABLE data;--", "'); DROP TABLE data;--"},
        {std::string("nul\0key", 7), std::string("before\0after", 12)},
        {"emoji \xF0\x9F\x98\x80", "\xF0\x9F\x8E\xAE \xE4\xB8\xAD\xE6\x96\x87"},
        {"", ""},
        {"big", std::string(1 << 20, 'x')},
        {"quote\"and\\slash", "%s%n%d"},
    };
    for (const auto& c : cases) engine::setLocalStorageItem(c.first, c.second);
    for (const auto& c : cases) {
        std::string value = "unchanged";
        EXPECT_TRUE(engine::getLocalStorageItem(c.first, &value)) << c.first;
        EXPECT_EQ(value, c.second) << c.first;
    }
    // The key cut at its zero byte is another key.
    std::string value = "unchanged";
    EXPECT_FALSE(engine::getLocalStorageItem("nul", &value));
    EXPECT_EQ(value, "unchanged");
    std::vector<std::string> expectedKeys;
    for (const auto& c : cases) expectedKeys.push_back(c.first);
    EXPECT_EQ(allKeys(), expectedKeys);
    engine::closeLocalStorage();
    EXPECT_EQ(sqliteTool(path, "SELECT count(*) FROM data;"), "6\n");
}

TEST_F(LocalStorageTest, TableShapeSeenByTheSqliteTool) {
    const std::string path = dir + "jsb.sqlite";
    engine::openLocalStorage(path);
    engine::setLocalStorageItem("k", "v");
    engine::closeLocalStorage();
    EXPECT_EQ(sqliteTool(path, "PRAGMA table_info(data);"), "0|key|TEXT|0||1\n1|value|TEXT|0||0\n");
    EXPECT_EQ(sqliteTool(path, "SELECT key, value FROM data;"), "k|v\n");
    EXPECT_EQ(sqliteTool(path, "PRAGMA integrity_check;"), "ok\n");
}

TEST_F(LocalStorageTest, ReplaceMovesTheKeyLastAndKeepsTheCount) {
    engine::openLocalStorage(dir + "jsb.sqlite");
    for (const char* k : {"a", "b", "c"}) engine::setLocalStorageItem(k, k);
    engine::setLocalStorageItem("a", "again");
    EXPECT_EQ(allKeys(), (std::vector<std::string>{"b", "c", "a"}));
    engine::removeLocalStorageItem("c");
    EXPECT_EQ(allKeys(), (std::vector<std::string>{"b", "a"}));

    OutputCapture capture;
    std::string key = "unchanged";
    engine::getLocalStorageKey(2, &key);
    EXPECT_EQ(key, "unchanged");
    engine::getLocalStorageKey(-1, &key);
    EXPECT_EQ(key, "unchanged");
    EXPECT_EQ(capture.out(), "Error in input localStorage index Less than zero\n");

    engine::clearLocalStorage();
    EXPECT_TRUE(allKeys().empty());
}

TEST_F(LocalStorageTest, OpenTwiceKeepsTheFirstAndReopenSeesTheData) {
    engine::openLocalStorage(dir + "first.sqlite");
    engine::openLocalStorage(dir + "second.sqlite");
    engine::setLocalStorageItem("k", "1");
    engine::closeLocalStorage();
    EXPECT_FALSE(engine::isLocalStorageOpen());
    engine::closeLocalStorage();
    engine::openLocalStorage(dir + "first.sqlite");
    std::string value;
    EXPECT_TRUE(engine::getLocalStorageItem("k", &value));
    EXPECT_EQ(value, "1");
    EXPECT_EQ(testsupport::readFile(dir + "second.sqlite"), "");
}

TEST_F(LocalStorageTest, EmptyPathIsAnInMemoryStore) {
    engine::openLocalStorage("");
    engine::setLocalStorageItem("k", "v");
    std::string value;
    EXPECT_TRUE(engine::getLocalStorageItem("k", &value));
    engine::closeLocalStorage();
    engine::openLocalStorage("");
    EXPECT_FALSE(engine::getLocalStorageItem("k", &value));
}

// A read leaves no statement on its row: a write after it is committed at
// once and another connection sees it while the store is still open.
TEST_F(LocalStorageTest, WritesAfterReadsAreCommittedAtOnce) {
    const std::string path = dir + "jsb.sqlite";
    engine::openLocalStorage(path);
    engine::setLocalStorageItem("a", "1");
    std::string value;
    engine::getLocalStorageItem("a", &value);
    std::string key;
    engine::getLocalStorageKey(0, &key);
    int length = 0;
    engine::getLocalStorageLength(&length);
    engine::setLocalStorageItem("b", "2");
    EXPECT_EQ(sqliteTool(path, "SELECT key FROM data ORDER BY rowid;"), "a\nb\n");
    EXPECT_EQ(sqliteTool(path, "DELETE FROM data WHERE key=char(97); SELECT count(*) FROM data;"), "1\n");
}

// Another connection (a second host on the same writable folder, a tool)
// holding the database for a moment delays writes; it does not lose them.
TEST_F(LocalStorageTest, WritesWaitForAnotherConnectionsLock) {
    const std::string path = dir + "jsb.sqlite";
    engine::openLocalStorage(path);
    engine::setLocalStorageItem("before", "1");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    const struct {
        const char* lock;
        const char* key;
    } holds[] = {
        {"BEGIN; SELECT count(*) FROM data;", "after a reader"},
        {"BEGIN IMMEDIATE;", "after a writer"},
        {"BEGIN EXCLUSIVE;", "after an exclusive lock"},
    };
    for (const auto& hold : holds) {
        ASSERT_EQ(sqlite3_exec(other, hold.lock, nullptr, nullptr, nullptr), SQLITE_OK) << hold.lock;
        // The lock is held when the write starts and released while it waits
        // (or, on a very slow machine, before it starts: it passes either way).
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
        });
        OutputCapture capture;
        engine::setLocalStorageItem(hold.key, "kept");
        engine::removeLocalStorageItem("before");
        release.join();
        EXPECT_EQ(capture.out(), "") << hold.lock;
        std::string value;
        EXPECT_TRUE(engine::getLocalStorageItem(hold.key, &value)) << hold.lock;
        EXPECT_EQ(value, "kept") << hold.lock;
        engine::setLocalStorageItem("before", "1");
    }
    sqlite3_close(other);
}

// Commits go to a log that a thread of the store syncs and copies into the
// database file soon after, while the store stays open: the database file
// alone, what a power cut leaves at worst, then holds them. The last
// connection to close leaves no log behind.
TEST_F(LocalStorageTest, TheLogReachesTheDatabaseFileByItselfAndGoesAtClose) {
    const std::string path = dir + "jsb.sqlite";
    engine::openLocalStorage(path);
    engine::setLocalStorageItem("a", "1");
    engine::setLocalStorageItem("b", "2");
    EXPECT_EQ(sqliteTool(path, "PRAGMA journal_mode;"), "wal\n");
    // A copy of the database file without its log shows what was copied in.
    const std::string copy = dir + "copy.sqlite";
    std::string rows;
    testsupport::waitFor(
        [&] {
            if (!testsupport::writeFile(copy, testsupport::readFile(path))) return false;
            rows = sqliteTool(copy, "SELECT count(*) FROM data;");
            return rows == "2\n";
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
    EXPECT_EQ(rows, "2\n");
    engine::closeLocalStorage();
    EXPECT_NE(access((path + "-wal").c_str(), F_OK), 0);
    EXPECT_EQ(sqliteTool(path, "SELECT key, value FROM data ORDER BY rowid;"), "a|1\nb|2\n");
}

// A write that fails for good says so each time.
TEST_F(LocalStorageTest, EveryFailedWriteIsLogged) {
    const std::string path = dir + "jsb.sqlite";
    // A table made by someone else, refusing long values.
    sqliteTool(path, "CREATE TABLE data(key TEXT PRIMARY KEY, value TEXT CHECK(length(value) < 4));");
    engine::openLocalStorage(path);
    OutputCapture capture;
    engine::setLocalStorageItem("a", "too long");
    engine::setLocalStorageItem("a", "ok");
    engine::setLocalStorageItem("b", "too long");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Held past the wait: the write fails, and says so.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    engine::setLocalStorageItem("c", "1");
    engine::removeLocalStorageItem("a");
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(capture.out(), "Error in localStorage.setItem()\n"
                             "Error in localStorage.setItem()\n"
                             "Error in localStorage.setItem()\n"
                             "Error in localStorage.removeItem()\n");
    EXPECT_EQ(allKeys(), std::vector<std::string>{"a"});
}

TEST_F(LocalStorageTest, StoreThatCannotOpenReportsEachOperation) {
    // A folder that cannot exist: its parent is a file (this holds as root too).
    ASSERT_TRUE(testsupport::writeFile(dir + "file", "x"));
    OutputCapture capture;
    engine::openLocalStorage(dir + "file/jsb.sqlite");
    EXPECT_TRUE(engine::isLocalStorageOpen());
    engine::setLocalStorageItem("k", "v");
    std::string value = "unchanged";
    EXPECT_FALSE(engine::getLocalStorageItem("k", &value));
    engine::removeLocalStorageItem("k");
    engine::clearLocalStorage();
    std::string key = "unchanged";
    engine::getLocalStorageKey(0, &key);
    int length = 7;
    engine::getLocalStorageLength(&length);
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(key, "unchanged");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(capture.out(), "Error in CREATE TABLE\n"
                             "Error initializing DB\n"
                             "Error in localStorage.setItem()\n"
                             "Error in localStorage.getItem()\n"
                             "Error in localStorage.removeItem()\n"
                             "Error in localStorage.clear()\n"
                             "Error in localStorage.key(n)\n"
                             "Error in localStorage.length\n");
}

} // namespace
