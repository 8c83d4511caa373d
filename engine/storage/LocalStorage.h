#pragma once
// Persistent key-value pairs for scripts: one SQLite table of text keys and
// values. Engine thread only; the connection and its statements are
// process-wide and unlocked.

#include <string>

namespace engine {

// Opens (or creates) the database at `path`, ":memory:" when empty; nothing
// when already open. A store that failed to open still counts as open: each
// later operation then reports its own error.
void openLocalStorage(const std::string& path);
// Finalises the statements and closes the connection; nothing when closed.
void closeLocalStorage();
bool isLocalStorageOpen();

// Keys and values are taken and given back whole, zero bytes included.
void setLocalStorageItem(const std::string& key, const std::string& value);
// False when the key is absent or the lookup failed; `out` is then unchanged.
bool getLocalStorageItem(const std::string& key, std::string* out);
void removeLocalStorageItem(const std::string& key);
void clearLocalStorage();
// The key at `index` in insertion order; `out` unchanged when there is none.
void getLocalStorageKey(int index, std::string* out);
void getLocalStorageLength(int* out);

} // namespace engine
