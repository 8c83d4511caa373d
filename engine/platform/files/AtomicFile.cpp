/*
 * Both overloads end in the one taking a callback, which gathers the outcome of each step in `ok`
 * and renames only when all of them succeeded.
 */
#include "engine/platform/files/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace platform {

bool writeFileAtomically(const std::string& path, const std::function<bool(FILE*)>& write) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return false;
    // Same folder as the target, since rename cannot cross file systems: "a/b.txt" is written as
    // "a/.b.txt." plus six random characters.
    std::string tmp = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) return false;
    struct stat st;
    // mkstemp creates the file with mode 0600, so the mode is set explicitly.
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    bool ok = write(fp);
    // The call stands before `ok`, so flushing, syncing and closing still run after a failed
    // write.
    ok = std::fflush(fp) == 0 && ok;
    ok = fsync(fileno(fp)) == 0 && ok;
    ok = std::fclose(fp) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

bool writeFileAtomically(const std::string& path, const std::string& content) {
    return writeFileAtomically(
        path, [&](FILE* fp) { return std::fwrite(content.data(), 1, content.size(), fp) == content.size(); });
}

} // namespace platform
} // namespace engine
