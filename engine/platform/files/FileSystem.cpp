/*
 * Lists, creates and removes folders with POSIX calls. Listing calls itself for subfolders,
 * creation goes through the path prefix by prefix, and removal gives nftw a callback. Only removal
 * has shared state, a function pointer guarded by a mutex.
 */
#include "engine/platform/files/FileSystem.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine {
namespace platform {

namespace {

constexpr size_t kMaxPathLength = 4096;
constexpr size_t kMaxNameLength = 256;

// Set under the mutex in removeTree before each walk and called by removeEntry without a null
// check, so callers must pass a real function.
void (*s_removeFailed)(const char* path) = nullptr;

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int removeEntry(const char* path, const struct stat* /*st*/, int /*flag*/, struct FTW* /*ftw*/) {
    if (remove(path) != 0) {
        s_removeFailed(path);
        // A nonzero result ends the walk, so removal stops at the first entry that fails and
        // removeTree returns false.
        return -1;
    }
    return 0;
}

} // namespace

void listDirectory(const std::string& dirPath, std::vector<std::string>* files, bool recursive) {
    if (dirPath.empty() || dirPath.size() >= kMaxPathLength) return;
    std::string path = dirPath;
    if (path.back() == '/' || path.back() == '\\') path.pop_back();

    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        const size_t nameLength = strlen(entry->d_name);
        if (nameLength >= kMaxNameLength) break;
        std::string full = path + "/" + entry->d_name;
        if (full.size() >= kMaxPathLength) break;
        // This also skips "." and "..", without which the recursion would not end. A plain listing
        // keeps them.
        if (recursive && entry->d_name[0] == '.') continue;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            files->push_back(full + "/");
            if (recursive) listDirectory(full, files, true);
        } else {
            files->push_back(full);
        }
    }
    closedir(dir);
}

bool removeTree(const std::string& path, void (*reportFailure)(const char* path)) {
    if (path.empty()) return false;
    // nftw has no context argument; removals are serialised instead.
    static std::mutex removeMutex;
    std::lock_guard<std::mutex> lock(removeMutex);
    s_removeFailed = reportFailure;
    return nftw(path.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

bool makeDirectories(const std::string& path, const char* separators) {
    size_t start = 0;
    for (;;) {
        const size_t found = path.find_first_of(separators, start);
        // The prefix includes its separator: "a/b" yields "a/" and then "a/b".
        const std::string prefix = found == std::string::npos ? path : path.substr(0, found + 1);
        // EEXIST is accepted because another process may have made the folder in between; the
        // final check decides.
        if (!prefix.empty() && !isDirectory(prefix) && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (found == std::string::npos) break;
        start = found + 1;
    }
    return isDirectory(path);
}

} // namespace platform
} // namespace engine
