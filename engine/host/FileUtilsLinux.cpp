/*
 * Resolves file names against a bundle directory, chooses a per-game folder for written data, and
 * loads and saves property lists on Linux. Two process-wide paths sit behind one mutex, and the
 * constructor copies the bundle path, so setMainBundlePath must run before an instance is built
 * for that instance to use it. Relative lookups all end in bundlePathForResource, which reports a
 * miss as an empty string. Loading goes from file bytes through the parser to a root type check,
 * while saving builds the whole XML text before the file is written.
 */
#include "engine/host/FileUtilsLinux.h"

#include "engine/foundation/Log.h"
#include "engine/host/PropertyList.h"
#include "engine/platform/files/AtomicFile.h"
#include "engine/platform/files/FileSystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace engine {

namespace {

// Guards both strings below. It is not recursive, so a function holding it must not call another
// one that takes it.
std::mutex s_pathsMutex;
std::string s_mainBundlePath;
std::string s_documentsDirectory;

// Falls back to "/" when getcwd fails, so the result is still absolute, which asDirectory relies
// on.
std::string currentDirectory() {
    std::vector<char> buf(PATH_MAX);
    if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
    return "/";
}

// Absolute, normalised and ending in "/".
std::string asDirectory(const std::string& dir) {
    std::string path = dir;
    if (path.empty() || path[0] != '/') path = currentDirectory() + "/" + path;
    path = FileUtils::normalizePath(path);
    if (path.back() != '/') path += "/";
    return path;
}

// HOME counts only when it is absolute; otherwise the password database entry is tried, then the
// current directory.
std::string homeDirectory() {
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const struct passwd* pw = getpwuid(getuid())) {
        if (pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    }
    return currentDirectory();
}

void logRemoveFailure(const char* path) { engine::log("Fail to remove: %s ", path); }

} // namespace

void FileUtilsLinux::setMainBundlePath(const std::string& dir) {
    const std::string path = asDirectory(dir);
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    s_mainBundlePath = path;
}

// Without an earlier setMainBundlePath, the first call fixes the current directory as the bundle
// path, so a later chdir does not move it. Empty can mean "not set" because asDirectory results
// end in "/".
std::string FileUtilsLinux::getMainBundlePath() {
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    if (s_mainBundlePath.empty()) s_mainBundlePath = asDirectory(currentDirectory());
    return s_mainBundlePath;
}

bool FileUtilsLinux::setDocumentsDirectory(const std::string& dir) {
    // Without this check asDirectory would turn an empty name into the current directory.
    if (dir.empty()) return false;
    const std::string path = asDirectory(dir);
    // The directory is created before the path is stored, so a failure leaves the previous setting
    // in force.
    if (!platform::makeDirectories(path)) return false;
    std::lock_guard<std::mutex> lock(s_pathsMutex);
    s_documentsDirectory = path;
    return true;
}

// An explicitly set directory wins. Otherwise the path is derived afresh on each call and not
// stored: with XDG_DATA_HOME unset, home "/home/user" and bundle "/opt/chess/", it is
// "/home/user/.local/share/chess/". The inner scope releases the mutex before getMainBundlePath
// locks it again.
std::string FileUtilsLinux::getDocumentsDirectory() {
    {
        std::lock_guard<std::mutex> lock(s_pathsMutex);
        if (!s_documentsDirectory.empty()) return s_documentsDirectory;
    }
    std::string base;
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        base = homeDirectory() + "/.local/share";
    }
    std::string game = getMainBundlePath();
    game.pop_back();
    game = game.substr(game.rfind('/') + 1);
    // A bundle path of "/" leaves an empty name here, so a fixed one is used.
    if (game.empty() || game == "." || game == "..") game = "game";
    const std::string path = asDirectory(base + "/" + game);
    platform::makeDirectories(path);
    return path;
}

FileUtilsLinux::FileUtilsLinux() : _bundlePath(getMainBundlePath()) {}

std::string FileUtilsLinux::getWritablePath() const {
    if (!_writablePath.empty()) return _writablePath;
    return getDocumentsDirectory();
}

// Succeeds for anything stat can reach, directories included; `directory` is taken relative to the
// bundle path.
std::string FileUtilsLinux::bundlePathForResource(const std::string& filename, const std::string& directory) const {
    if (filename.empty()) return "";
    std::string path = _bundlePath + directory;
    if (!path.empty() && path.back() != '/') path += "/";
    path = normalizePath(path + filename);
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : "";
}

bool FileUtilsLinux::isFileExistAtPath(const std::string& path) const {
    if (path.empty()) return false;
    if (path[0] == '/') {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // "img/a.png" splits into "img/" and "a.png". A path ending in "/" leaves an empty file name
    // and is reported as not existing.
    const size_t pos = path.rfind('/');
    const std::string dir = pos == std::string::npos ? "" : path.substr(0, pos + 1);
    const std::string file = pos == std::string::npos ? path : path.substr(pos + 1);
    return !bundlePathForResource(file, dir).empty();
}

std::string FileUtilsLinux::resolveInDirectory(const std::string& directory, const std::string& filename) {
    if (!directory.empty() && directory[0] == '/') {
        // Plain concatenation, so an absolute directory has to arrive with its trailing "/".
        const std::string fullPath = directory + filename;
        struct stat st;
        return stat(fullPath.c_str(), &st) == 0 ? fullPath : "";
    }
    std::string dir = directory;
    if (dir.find("..", 1) != std::string::npos) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            const size_t slash = dir.find('/', start);
            std::string part = dir.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!part.empty()) parts.push_back(std::move(part));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // Each pass drops the first ".." with the component before it: "res/hd/../sd/" becomes
        // "res/sd/". A leading ".." has nothing to cancel and ends the folding. Whole components
        // are compared, so a name such as "a..b" survives.
        for (;;) {
            size_t i = 0;
            while (i < parts.size() && parts[i] != "..") ++i;
            if (i == parts.size() || i == 0) break;
            parts.erase(parts.begin() + static_cast<long>(i) - 1, parts.begin() + static_cast<long>(i) + 1);
        }
        dir.clear();
        for (const auto& part : parts) dir += part + "/";
    }
    return bundlePathForResource(filename, dir);
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename) {
    FileUtils* fs = getInstance();
    // Reads through the current instance, so a delegate's getDataFromFile is used even when this
    // object is not the delegate.
    Data d = fs ? fs->getDataFromFile(filename) : getDataFromFile(filename);
    // The parser entry point takes an int, so a larger size must be rejected before the cast.
    if (d.getSize() > INT_MAX) return ValueMap();
    return getValueMapFromData(reinterpret_cast<const char*>(d.getBytes()), static_cast<int>(d.getSize()));
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* filedata, int filesize) {
    // A negative size would become a huge one in the size_t cast below.
    if (!filedata || filesize <= 0) return ValueMap();
    Value root;
    if (!plist::parse(reinterpret_cast<const unsigned char*>(filedata), static_cast<size_t>(filesize), &root) ||
        root.getType() != Value::Type::MAP) {
        return ValueMap();
    }
    return std::move(root.asValueMap());
}

// An empty result can mean a missing file, a failed parse, a root that is not an array, or a truly
// empty array; callers cannot tell these apart.
ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) return ValueVector();
    const Data d = getDataFromFile(fullPath);
    Value root;
    if (!plist::parse(d.getBytes(), static_cast<size_t>(d.getSize()), &root) || root.getType() != Value::Type::VECTOR) {
        return ValueVector();
    }
    return std::move(root.asValueVector());
}

bool FileUtilsLinux::writeToFile(ValueMap& dict, const std::string& fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

// The compaction changes the caller's map and stays even if the write fails. The file is touched
// only once the XML conversion has succeeded.
bool FileUtilsLinux::writeValueMapToFile(ValueMap& dict, const std::string& fullPath) {
    compactValueMap(dict);
    std::string xml;
    return plist::toXml(dict, &xml) && platform::writeFileAtomically(getSuitableFOpen(fullPath), xml);
}

// The vector is const and is not compacted, so null elements reach toXml.
bool FileUtilsLinux::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) {
    std::string xml;
    return plist::toXml(vecData, &xml) && platform::writeFileAtomically(getSuitableFOpen(fullPath), xml);
}

// Works in place and recursively: {a: NONE, b: [NONE, 1]} becomes {b: [1]}. Containers left empty
// are kept.
void FileUtilsLinux::compactValueMap(ValueMap& dict) {
    for (auto it = dict.begin(); it != dict.end();) {
        switch (it->second.getType()) {
            // erase already returns the next entry, so continue skips the increment below.
            case Value::Type::NONE: it = dict.erase(it); continue;
            case Value::Type::MAP: compactValueMap(it->second.asValueMap()); break;
            case Value::Type::VECTOR: compactValueVector(it->second.asValueVector()); break;
            default: break;
        }
        ++it;
    }
}

// Removing nulls shifts later elements down: [1, NONE, 2] becomes [1, 2], so indices may change.
void FileUtilsLinux::compactValueVector(ValueVector& vec) {
    vec.erase(std::remove_if(vec.begin(), vec.end(), [](const Value& v) { return v.isNull(); }), vec.end());
    for (Value& v : vec) {
        if (v.getType() == Value::Type::MAP) {
            compactValueMap(v.asValueMap());
        } else if (v.getType() == Value::Type::VECTOR) {
            compactValueVector(v.asValueVector());
        }
    }
}

bool FileUtilsLinux::createDirectory(const std::string& dirPath) {
    // A directory that already exists counts as success.
    if (isDirectoryExist(dirPath)) return true;
    return platform::makeDirectories(dirPath);
}

bool FileUtilsLinux::removeDirectory(const std::string& dirPath) { return removeTree(dirPath, logRemoveFailure); }

} // namespace engine
