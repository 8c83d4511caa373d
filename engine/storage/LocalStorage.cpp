/*
 * Keeps text pairs in one SQLite table through a single connection and six statements, prepared at
 * open and reused until close. A write binds its texts and goes through runWrite; a read steps its
 * statement and copies the column out before resetting it. Before open and after close the
 * statement pointers are null, and an operation then prints an error line to stdout instead of
 * touching SQLite.
 */
#include "engine/storage/LocalStorage.h"

#include <sqlite3.h>

#include <cstdio>

namespace engine {

namespace {

// Every statement is a constant; keys and values only ever travel as
// parameters.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);";
constexpr const char* kGet = "SELECT value FROM data WHERE key=?;";
// REPLACE deletes the row that has the same key and inserts a new one, so the key moves to the end
// of the ROWID order that kKeys lists: a, b, c with a set again reads b, c, a.
constexpr const char* kSet = "REPLACE INTO data (key, value) VALUES (?,?);";
constexpr const char* kRemove = "DELETE FROM data WHERE key=?;";
constexpr const char* kClear = "DELETE FROM data;";
constexpr const char* kKeys = "SELECT key FROM data ORDER BY ROWID ASC;";
constexpr const char* kCount = "SELECT COUNT(*) FROM data;";

// Another connection to the file (a second host on the same writable folder,
// a tool) may hold it for a moment: wait that long before a write fails.
constexpr int kBusyTimeoutMs = 3000;

struct Store {
    bool open = false;
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* clear = nullptr;
    sqlite3_stmt* keys = nullptr;
    sqlite3_stmt* count = nullptr;
};

Store s_store;

bool prepare(const char* sql, sqlite3_stmt** stmt) {
    *stmt = nullptr;
    return s_store.db != nullptr && sqlite3_prepare_v2(s_store.db, sql, -1, stmt, nullptr) == SQLITE_OK;
}

// Bound with its byte length, so a zero byte inside is kept.
int bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // An empty string binds as empty text, not NULL, because data() is never null.
    // SQLITE_TRANSIENT has SQLite copy the bytes, so the binding does not depend on the caller's
    // string.
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Column 0 of the current row, read with its byte length; false for NULL.
bool columnText(sqlite3_stmt* stmt, std::string* out) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (text == nullptr) return false;
    // Asked for after the text: the byte count belongs to the UTF-8 form that sqlite3_column_text
    // has just produced.
    out->assign(text, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    return true;
}

bool isDone(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE; }
bool isRowOrDone(int rc) { return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE; }

// Runs a write statement once; its parameters are bound already.
bool runWrite(sqlite3_stmt* stmt, int rc) {
    rc |= sqlite3_step(stmt);
    // Needed after a failed step too: SQLite refuses to bind to a statement that has been stepped
    // and not reset.
    rc |= sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return isDone(rc);
}

} // namespace

void openLocalStorage(const std::string& path) {
    if (s_store.open) return;
    const std::string target = path.empty() ? std::string(":memory:") : path;
    const int openRc = sqlite3_open(target.c_str(), &s_store.db);
    if (s_store.db != nullptr) sqlite3_busy_timeout(s_store.db, kBusyTimeoutMs);

    // The table has to exist before the statements below are prepared, since SQLite looks up table
    // names at prepare time.
    sqlite3_stmt* create = nullptr;
    int rc = s_store.db != nullptr ? sqlite3_prepare_v2(s_store.db, kCreateTable, -1, &create, nullptr) : SQLITE_ERROR;
    rc |= sqlite3_step(create);
    rc |= sqlite3_finalize(create);
    if (!isDone(rc)) std::puts("Error in CREATE TABLE");

    bool prepared = prepare(kGet, &s_store.get);
    // prepare stands left of && so that it runs even when an earlier one failed and each statement
    // gets its try.
    prepared = prepare(kSet, &s_store.set) && prepared;
    prepared = prepare(kRemove, &s_store.remove) && prepared;
    prepared = prepare(kClear, &s_store.clear) && prepared;
    prepared = prepare(kKeys, &s_store.keys) && prepared;
    prepared = prepare(kCount, &s_store.count) && prepared;
    if (openRc != SQLITE_OK || !prepared) std::puts("Error initializing DB");
    // Set after a failure as well: closeLocalStorage returns early on a closed store and would not
    // release the handle that sqlite3_open usually gives even when it fails.
    s_store.open = true;
}

void closeLocalStorage() {
    if (!s_store.open) return;
    // Statements go first, because sqlite3_close refuses with SQLITE_BUSY while one is left.
    for (sqlite3_stmt** stmt :
         {&s_store.get, &s_store.set, &s_store.remove, &s_store.clear, &s_store.keys, &s_store.count}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(s_store.db);
    s_store.db = nullptr;
    s_store.open = false;
}

bool isLocalStorageOpen() { return s_store.open; }

void setLocalStorageItem(const std::string& key, const std::string& value) {
    sqlite3_stmt* stmt = s_store.set;
    if (stmt == nullptr || !runWrite(stmt, bindText(stmt, 1, key) | bindText(stmt, 2, value)))
        std::puts("Error in localStorage.setItem()");
}

bool getLocalStorageItem(const std::string& key, std::string* out) {
    sqlite3_stmt* stmt = s_store.get;
    if (stmt == nullptr) {
        std::puts("Error in localStorage.getItem()");
        return false;
    }
    int rc = sqlite3_reset(stmt);
    rc |= bindText(stmt, 1, key);
    rc |= sqlite3_step(stmt);
    bool found = false;
    if (!isRowOrDone(rc)) {
        std::puts("Error in localStorage.getItem()");
    } else {
        found = columnText(stmt, out);
    }
    // Reset at once: a statement left on its row would keep the connection's
    // implicit transactions open, and later writes would not reach the disk.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return found;
}

void removeLocalStorageItem(const std::string& key) {
    sqlite3_stmt* stmt = s_store.remove;
    if (stmt == nullptr || !runWrite(stmt, bindText(stmt, 1, key))) std::puts("Error in localStorage.removeItem()");
}

void clearLocalStorage() {
    sqlite3_stmt* stmt = s_store.clear;
    if (stmt == nullptr || !runWrite(stmt, SQLITE_OK)) std::puts("Error in localStorage.clear()");
}

// Walks the rows from the first, so a call costs up to index + 1 steps. With keys b, c, a and
// index 2, the count falls to 1 at b and to 0 at c, and a is copied out. Running past the last row
// prints nothing.
void getLocalStorageKey(int index, std::string* out) {
    if (index < 0) {
        std::puts("Error in input localStorage index Less than zero");
        return;
    }
    sqlite3_stmt* stmt = s_store.keys;
    if (stmt == nullptr) {
        std::puts("Error in localStorage.key(n)");
        return;
    }
    int rc = sqlite3_reset(stmt);
    rc |= sqlite3_step(stmt);
    while (rc == SQLITE_ROW) {
        if (index == 0) {
            columnText(stmt, out);
            break;
        }
        --index;
        rc = sqlite3_step(stmt);
    }
    if (!isRowOrDone(rc)) std::puts("Error in localStorage.key(n)");
    sqlite3_reset(stmt);
}

void getLocalStorageLength(int* out) {
    sqlite3_stmt* stmt = s_store.count;
    // Stays an error when there is no statement, so the length comes out as 0 and no column is
    // read through a null pointer.
    int rc = SQLITE_ERROR;
    if (stmt != nullptr) {
        rc = sqlite3_reset(stmt);
        rc |= sqlite3_step(stmt);
    }
    if (!isRowOrDone(rc)) {
        std::puts("Error in localStorage.length");
        *out = 0;
    } else {
        *out = sqlite3_column_int(stmt, 0);
    }
    if (stmt != nullptr) sqlite3_reset(stmt);
}

} // namespace engine
