/*
 * Resolves file names to full paths and reads, writes, lists and removes files. A relative name
 * passes through the lookup dictionary, then is tried in each search path with each resolution
 * folder, and the first hit is cached under the name that was asked for. The setters that replace
 * the search lists or the dictionary empty this cache, because its entries were resolved by the
 * old rules. Whole-file reads go through readFileContents, which fills a resizable buffer so that
 * strings and raw data share one routine. A single shared instance is created on demand and can be
 * swapped with setDelegate.
 */
#include "engine/host/FileUtils.h"

#include "engine/host/FileUtilsLinux.h"
#include "engine/platform/files/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctype.h>
#include <new>

namespace engine {

namespace {

// Atomic so that getInstance can take its usual path without the lock; the mutex below covers
// creation and replacement.
std::atomic<FileUtils*> s_sharedFileUtils{nullptr};
std::mutex s_instanceMutex;
// One flag for the whole process, although it is set and read through member functions.
std::atomic<bool> s_popupNotify{false};

// Zip entries declaring more than this are refused rather than allocated.
constexpr uint64_t kMaxZipEntrySize = 1ull << 30;

// An empty path stays empty: adding a slash would turn "nothing" into the root directory.
std::string withTrailingSlash(const std::string& path) {
    if (!path.empty() && path.back() != '/') return path + "/";
    return path;
}

} // namespace

void ResizableBufferAdapter<Data>::resize(size_t size) {
    if (static_cast<size_t>(_buffer->getSize()) == size) return;
    // Handled apart because the result of realloc with size 0 varies between C libraries.
    if (size == 0) {
        _buffer->clear();
        return;
    }
    int64_t oldSize = 0;
    // Takes the block away from the Data object first, so that it doesn't keep a pointer that
    // realloc may move or free.
    unsigned char* bytes = _buffer->takeBuffer(&oldSize);
    unsigned char* grown = static_cast<unsigned char*>(realloc(bytes, size));
    if (!grown) {
        // Keep the old block; the short buffer makes the read fail.
        _buffer->fastSet(bytes, oldSize);
        return;
    }
    // Despite the name, the block may also have shrunk: readFileContents uses this to trim the
    // buffer after a short read.
    _buffer->fastSet(grown, static_cast<int64_t>(size));
}

// ---------------------------------------------------------------------------
// Singleton

FileUtils* FileUtils::getInstance() {
    // The acquire here pairs with the release store below: a thread that sees the pointer also
    // sees everything init() wrote.
    FileUtils* instance = s_sharedFileUtils.load(std::memory_order_acquire);
    if (instance) return instance;
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // Another thread may have created the instance while this one waited for the lock.
    instance = s_sharedFileUtils.load(std::memory_order_relaxed);
    if (instance) return instance;
    instance = new (std::nothrow) FileUtilsLinux();
    if (!instance) return nullptr;
    if (!instance->init()) {
        // An instance whose init fails is never published, so the next call starts afresh.
        delete instance;
        return nullptr;
    }
    s_sharedFileUtils.store(instance, std::memory_order_release);
    return instance;
}

// Takes ownership of the delegate and deletes the previous instance, so no one may still be using
// a pointer obtained earlier. Passing null makes the next getInstance create the default one.
void FileUtils::setDelegate(FileUtils* delegate) {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    FileUtils* old = s_sharedFileUtils.exchange(delegate, std::memory_order_acq_rel);
    delete old;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

// Seeds both lists so that the lookup loops have at least one combination to try. The root path is
// copied here, so it must already hold its value.
bool FileUtils::init() {
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrderArray.push_back("");
    return true;
}

// ---------------------------------------------------------------------------
// Full-path cache

bool FileUtils::cachedFullPath(const std::string& name, std::string* fullPath) const {
    std::lock_guard<std::mutex> lock(_fullPathCacheMutex);
    auto it = _fullPathCache.find(name);
    if (it == _fullPathCache.end()) return false;
    *fullPath = it->second;
    return true;
}

void FileUtils::cacheFullPath(const std::string& name, const std::string& fullPath) {
    std::lock_guard<std::mutex> lock(_fullPathCacheMutex);
    // emplace keeps an existing entry, so when two threads resolve the same name, the first result
    // stays.
    _fullPathCache.emplace(name, fullPath);
}

void FileUtils::clearFullPathCache() {
    std::lock_guard<std::mutex> lock(_fullPathCacheMutex);
    _fullPathCache.clear();
}

void FileUtils::purgeCachedEntries() { clearFullPathCache(); }

// ---------------------------------------------------------------------------
// Search paths and resolutions

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    // setDefaultResourceRootPath passes in the stored list itself, and then there is nothing to
    // copy.
    if (&searchPaths != &_originalSearchPaths) _originalSearchPaths = searchPaths;
    clearFullPathCache();
    _searchPathArray.clear();
    bool existDefaultRootPath = false;
    for (const auto& path : _originalSearchPaths) {
        std::string prefix;
        // Relative entries are placed under the root: with root "/app/", "mods" becomes
        // "/app/mods/", while "/data" just becomes "/data/".
        if (!isAbsolutePath(path)) prefix = _defaultResRootPath;
        std::string entry = prefix + path;
        if (!path.empty() && path.back() != '/') entry += "/";
        if (!existDefaultRootPath && path == _defaultResRootPath) existDefaultRootPath = true;
        _searchPathArray.push_back(entry);
    }
    // Unless the caller placed the root explicitly, it is searched last, so bundled files remain
    // reachable but can be overridden by the listed paths.
    if (!existDefaultRootPath) _searchPathArray.push_back(_defaultResRootPath);
}

// An entry at the front is searched before the existing ones, because lookup stops at the first
// hit.
void FileUtils::addSearchPath(const std::string& searchpath, bool front) {
    std::string prefix;
    if (!isAbsolutePath(searchpath)) prefix = _defaultResRootPath;
    const std::string path = withTrailingSlash(prefix + searchpath);
    if (front) {
        // The path is also kept as given, without the prefix, so that setSearchPaths can rebuild
        // the entry under another root.
        _originalSearchPaths.insert(_originalSearchPaths.begin(), searchpath);
        _searchPathArray.insert(_searchPathArray.begin(), path);
    } else {
        _originalSearchPaths.push_back(searchpath);
        _searchPathArray.push_back(path);
    }
}

const std::vector<std::string>& FileUtils::getSearchPaths() const { return _searchPathArray; }

const std::vector<std::string>& FileUtils::getOriginalSearchPaths() const { return _originalSearchPaths; }

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    if (_defaultResRootPath == path) return;
    clearFullPathCache();
    _defaultResRootPath = withTrailingSlash(path);
    // Relative search paths have the old root built into them, so the list is rebuilt from the
    // paths as they were given.
    setSearchPaths(_originalSearchPaths);
}

const std::string& FileUtils::getDefaultResourceRootPath() const { return _defaultResRootPath; }

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    if (searchResolutionsOrder == _searchResolutionsOrderArray) return;
    bool existDefault = false;
    clearFullPathCache();
    _searchResolutionsOrderArray.clear();
    for (const auto& order : searchResolutionsOrder) {
        if (!existDefault && order.empty()) existDefault = true;
        _searchResolutionsOrderArray.push_back(withTrailingSlash(order));
    }
    // The empty entry stands for "no resolution folder". Adding it last lets files without a
    // variant still be found after the specific folders were tried.
    if (!existDefault) _searchResolutionsOrderArray.push_back("");
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    const std::string resOrder = withTrailingSlash(order);
    if (front) {
        _searchResolutionsOrderArray.insert(_searchResolutionsOrderArray.begin(), resOrder);
    } else {
        _searchResolutionsOrderArray.push_back(resOrder);
    }
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const { return _searchResolutionsOrderArray; }

// ---------------------------------------------------------------------------
// Filename lookup dictionary

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
    // Cached paths were resolved through the old dictionary and could point to files it had
    // substituted.
    clearFullPathCache();
    _filenameLookupDict = filenameLookupDict;
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) return;
    ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty()) return;
    // The expected layout is a "metadata" map with "version" equal to 1, beside a "filenames" map.
    // Any mismatch returns early and leaves the current dictionary in place.
    auto metadata = dict.find("metadata");
    auto filenames = dict.find("filenames");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) return;
    if (filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) return;
    const ValueMap& meta = metadata->second.asValueMap();
    auto version = meta.find("version");
    if (version == meta.end() || version->second.asInt() != 1) return;
    setFilenameLookupDictionary(filenames->second.asValueMap());
}

std::string FileUtils::lookUpFilename(const std::string& filename) {
    auto it = _filenameLookupDict.find(filename);
    if (it != _filenameLookupDict.end()) return it->second.asString();
    return filename;
}

// ---------------------------------------------------------------------------
// Path lookup

std::string FileUtils::fullPathForFilename(const std::string& filename) {
    if (filename.empty()) return "";
    // An absolute path is only tidied up, not checked, so a non-empty result doesn't prove that
    // the file exists. It also bypasses the dictionary and the cache.
    if (isAbsolutePath(filename)) return normalizePath(filename);

    std::string cached;
    // A cached path is returned without looking at the disk again; after files are moved or
    // deleted, purgeCachedEntries makes the lookup start over.
    if (cachedFullPath(filename, &cached)) return cached;

    const std::string newFilename = lookUpFilename(filename);
    // The search path outranks the resolution: with paths A/ and B/ and resolutions hd/ and "",
    // the order is A/hd/, A/, B/hd/, B/.
    for (const auto& searchIt : _searchPathArray) {
        for (const auto& resolutionIt : _searchResolutionsOrderArray) {
            std::string fullpath = findInSearchPath(newFilename, resolutionIt, searchIt);
            if (!fullpath.empty()) {
                // Stored under the requested name, not the dictionary's replacement, since the
                // cache is consulted before the dictionary.
                cacheFullPath(filename, fullpath);
                return fullpath;
            }
        }
    }
    // Misses aren't cached, so a file that appears later is found by the next call.
    return "";
}

std::string FileUtils::findInSearchPath(const std::string& filename, const std::string& resolutionDirectory,
                                        const std::string& searchPath) {
    // The resolution folder goes between the file's own directory and its name: "ui/icon.png" with
    // "hd/" in "/app/" becomes "/app/ui/hd/icon.png".
    std::string file = filename;
    std::string fileDir;
    const size_t pos = filename.find_last_of('/');
    if (pos != std::string::npos) {
        fileDir = filename.substr(0, pos + 1);
        file = filename.substr(pos + 1);
    }
    return resolveInDirectory(searchPath + fileDir + resolutionDirectory, file);
}

std::string FileUtils::resolveInDirectory(const std::string& directory, const std::string& filename) {
    const std::string path = normalizePath(withTrailingSlash(directory) + filename);
    return isFileExistAtPath(path) ? path : "";
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
    // Keeps the directory part of relativeFile: "/a/b/c.json" with "d.png" gives "/a/b/d.png".
    // With no slash, rfind returns npos, and adding 1 wraps to 0, so the prefix is empty. The
    // result isn't checked for existence.
    return relativeFile.substr(0, relativeFile.rfind('/') + 1) + lookUpFilename(filename);
}

// Works on whole components: "ab/cd..ef" names a file and stays as it is,
// and "/a/.." is the root, not an empty path.
std::string FileUtils::normalizePath(const std::string& path) {
    if (path.empty()) return path;
    const bool absolute = path[0] == '/';

    // An absolute path yields an empty first component, which puts the leading slash back when the
    // parts are joined.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }

    // "." components after the first say nothing.
    std::vector<std::string> kept;
    kept.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && parts[i] == ".") continue;
        kept.push_back(std::move(parts[i]));
    }

    // Each ".." removes the component before it, except the first component
    // of the path (a relative path keeps a leading "a/.."); the first ".."
    // that cannot be removed stops the collapsing.
    for (;;) {
        auto it = std::find(kept.begin(), kept.end(), std::string(".."));
        if (it == kept.end()) break;
        const size_t index = static_cast<size_t>(it - kept.begin());
        // Index 0 has nothing before it, and at index 1 only the first component precedes, which
        // must stay. So "a/../b" is left alone, while in "/a/b/../c" the ".." is at index 3, "b"
        // and ".." are erased, and "/a/c" remains.
        if (index < 2) break;
        kept.erase(kept.begin() + static_cast<long>(index) - 1, kept.begin() + static_cast<long>(index) + 1);
    }

    std::string result;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += '/';
        result += kept[i];
    }
    if (absolute && result.empty()) result = "/";
    return result;
}

std::string FileUtils::getFileDir(const std::string& path) {
    const size_t pos = path.rfind('/');
    if (pos == std::string::npos) return "";
    // "/a/b.txt" gives "/a", without a trailing slash.
    return normalizePath(path.substr(0, pos));
}

bool FileUtils::isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

std::string FileUtils::getFileExtension(const std::string& filePath) const {
    const size_t pos = filePath.rfind('.');
    if (pos == std::string::npos) return "";
    std::string ext = filePath.substr(pos);
    // The extension keeps its dot and is lowercased, so "Photo.PNG" gives ".png". Taking an
    // unsigned char matters because tolower isn't defined for negative values, which bytes above
    // 127 may be as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool FileUtils::isFileExist(const std::string& filename) {
    if (isAbsolutePath(filename)) return isFileExistAtPath(normalizePath(filename));
    return !fullPathForFilename(filename).empty();
}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const { return filenameUtf8; }

// ---------------------------------------------------------------------------
// Reading

FileUtils::ReadStatus FileUtils::readFileContents(const std::string& filename, ResizableBuffer& buffer) {
    if (filename.empty()) return ReadStatus::NotFound;
    FileUtils* fs = getInstance();
    // Resolves through the shared instance when there is one, so that its search paths and cache
    // apply even if this object is a different one.
    const std::string fullPath = fs ? fs->fullPathForFilename(filename) : fullPathForFilename(filename);
    if (fullPath.empty()) return ReadStatus::NotFound;

    // Opened without blocking, so a FIFO or a device cannot hold the reader
    // (a pool thread, say) on open; only regular files are read.
    const int fd = open(getSuitableFOpen(fullPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadStatus::OpenFailed;
    struct stat st;
    // Checks the opened descriptor rather than the path, so the file that was examined is the file
    // that gets read.
    FILE* fp = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!fp) {
        // Only needed when fdopen didn't take over; once it has, fclose closes the descriptor as
        // well.
        close(fd);
        return ReadStatus::ReadFailed;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    buffer.resize(size);
    size_t readSize = 0;
    if (size > 0) {
        void* dest = buffer.buffer();
        if (dest) readSize = fread(dest, 1, size, fp);
    }
    fclose(fp);
    // Happens, for instance, when the file shrank after its size was taken. The buffer is trimmed
    // to what arrived, but the status still reports a failure.
    if (readSize < size) {
        buffer.resize(readSize);
        return ReadStatus::ReadFailed;
    }
    return ReadStatus::Ok;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    Data d;
    ResizableBufferAdapter<Data> adapter(&d);
    // Partial contents are thrown away. Callers can't tell a failed read from an empty file, as
    // both give empty data.
    if (readFileContents(filename, adapter) != ReadStatus::Ok) d.clear();
    return d;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    std::string s;
    ResizableBufferAdapter<std::string> adapter(&s);
    if (readFileContents(filename, adapter) != ReadStatus::Ok) return "";
    return s;
}

unsigned char* FileUtils::readFileBytes(const std::string& filename, const char* /*mode*/, ssize_t* size) {
    Data d;
    ResizableBufferAdapter<Data> adapter(&d);
    if (readFileContents(filename, adapter) != ReadStatus::Ok) {
        if (size) *size = 0;
        return nullptr;
    }
    int64_t length = 0;
    // Detaches the block so that d doesn't free it on return. The caller now owns it and releases
    // it with free(), since it came from realloc.
    unsigned char* bytes = d.takeBuffer(&length);
    if (size) *size = static_cast<ssize_t>(length);
    return bytes;
}

unsigned char* FileUtils::readZipEntry(const std::string& zipFilePath, const std::string& filename, ssize_t* size) {
    // Set first, so that each failing return below already reports 0.
    if (size) *size = 0;
    if (zipFilePath.empty()) return nullptr;

    unzFile file = unzOpen(getSuitableFOpen(zipFilePath).c_str());
    if (!file) return nullptr;

    unsigned char* buffer = nullptr;
    char entryName[260];
    unz_file_info info;
    // The name must match in case. Opening the entry comes last in the chain, so the body runs
    // only with an open entry and can always close it.
    if (unzLocateFile(file, filename.c_str(), 1) == UNZ_OK &&
        unzGetCurrentFileInfo(file, &info, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= kMaxZipEntrySize && unzOpenCurrentFile(file) == UNZ_OK) {
        const size_t expected = info.uncompressed_size;
        // An empty entry still gets one byte, so its result differs from the null that means
        // failure. The caller releases the block with free().
        buffer = static_cast<unsigned char*>(malloc(expected > 0 ? expected : 1));
        size_t total = 0;
        bool ok = buffer != nullptr;
        while (ok && total < expected) {
            // The read length is an unsigned int, so the request is capped well within that range;
            // the loop continues after short reads.
            const size_t chunk = std::min<size_t>(expected - total, 1u << 30);
            const int n = unzReadCurrentFile(file, buffer + total, static_cast<unsigned>(chunk));
            // A negative result is an error, and 0 here means the entry ended before its declared
            // size.
            if (n <= 0) {
                ok = false;
                break;
            }
            total += static_cast<size_t>(n);
        }
        // The entry must end where its header says it does.
        unsigned char extra;
        if (ok && unzReadCurrentFile(file, &extra, 1) != 0) ok = false;
        // A CRC mismatch shows up when the entry is closed.
        if (unzCloseCurrentFile(file) != UNZ_OK) ok = false;
        if (ok) {
            if (size) *size = static_cast<ssize_t>(expected);
        } else {
            free(buffer);
            buffer = nullptr;
        }
    }
    unzClose(file);
    return buffer;
}

// ---------------------------------------------------------------------------
// Writable path and settings

void FileUtils::setWritablePath(const std::string& writablePath) { _writablePath = writablePath; }

void FileUtils::setPopupNotify(bool notify) { s_popupNotify = notify; }

bool FileUtils::isPopupNotify() const { return s_popupNotify; }

// ---------------------------------------------------------------------------
// Directories and files

bool FileUtils::isDirectoryExistAtPath(const std::string& dirPath) const {
    struct stat st;
    return stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) {
    if (isAbsolutePath(dirPath)) return isDirectoryExistAtPath(normalizePath(dirPath));

    std::string cached;
    // The cache is shared with plain files, so a hit must still be tested for being a directory.
    if (cachedFullPath(dirPath, &cached)) return isDirectoryExistAtPath(cached);

    for (const auto& searchIt : _searchPathArray) {
        for (const auto& resolutionIt : _searchResolutionsOrderArray) {
            // For directories the resolution folder follows the whole path: "maps" with "hd/" in
            // "/app/" tries "/app/maps/hd/".
            const std::string fullpath = fullPathForFilename(searchIt + dirPath + resolutionIt);
            if (!fullpath.empty() && isDirectoryExistAtPath(fullpath)) {
                // From now on, fullPathForFilename answers this name with the directory found
                // here.
                cacheFullPath(dirPath, fullpath);
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) {
    std::vector<std::string> files;
    const std::string fullpath = fullPathForFilename(dirPath);
    if (!fullpath.empty() && isDirectoryExist(fullpath)) platform::listDirectory(fullpath, &files, false);
    return files;
}

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) {
    const std::string fullpath = fullPathForFilename(dirPath);
    // When the directory isn't found, the caller's vector is left untouched.
    if (!fullpath.empty() && isDirectoryExist(fullpath)) platform::listDirectory(fullpath, files, true);
}

bool FileUtils::createDirectory(const std::string& path) {
    // A directory that already exists counts as success.
    if (isDirectoryExist(path)) return true;
    return platform::makeDirectories(path, "/\\");
}

namespace {
// perror describes the current errno, so it has to be called right after the failing operation.
void reportWithPerror(const char* path) { perror(path); }
} // namespace

bool FileUtils::removeTree(const std::string& path, void (*reportFailure)(const char* path)) {
    return platform::removeTree(path, reportFailure);
}

bool FileUtils::removeDirectory(const std::string& path) { return removeTree(path, reportWithPerror); }

// The C remove function also deletes an empty directory on POSIX systems.
bool FileUtils::removeFile(const std::string& filepath) { return remove(filepath.c_str()) == 0; }

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name) {
    // The parts are simply joined, so path must end with a slash: "/a/" and "x" make "/a/x".
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath) {
    // On POSIX, an existing file at the new path is replaced, and a move to another file system
    // fails.
    return rename(oldfullpath.c_str(), newfullpath.c_str()) == 0;
}

int64_t FileUtils::getFileSize(const std::string& filepath) {
    std::string fullpath = filepath;
    if (!isAbsolutePath(filepath)) {
        fullpath = fullPathForFilename(filepath);
        // Two different answers for failure: 0 when a relative name can't be resolved, -1 when the
        // resolved or absolute path can't be examined.
        if (fullpath.empty()) return 0;
    }
    struct stat st;
    if (stat(fullpath.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// ---------------------------------------------------------------------------
// Writing

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    // Opening empties an existing file straight away, so a later write error leaves it truncated
    // or partly written, with the old contents gone.
    FILE* fp = fopen(getSuitableFOpen(fullPath).c_str(), "wb");
    if (!fp) return false;
    const size_t size = static_cast<size_t>(data.getSize());
    // Empty data is valid and leaves an empty file.
    bool ok = size == 0 || fwrite(data.getBytes(), 1, size, fp) == size;
    // Buffered bytes may still fail to reach the disk when the file closes.
    if (fclose(fp) != 0) ok = false;
    return ok;
}

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) {
    Data data;
    // Lends the string's own bytes to data instead of copying them. writeDataToFile only reads
    // them, so the const string isn't changed.
    data.fastSet(reinterpret_cast<unsigned char*>(const_cast<char*>(dataStr.data())),
                 static_cast<int64_t>(dataStr.size()));
    const bool ok = writeDataToFile(data, fullPath);
    data.takeBuffer(); // the bytes belong to the string
    return ok;
}

bool FileUtils::writeToFile(ValueMap& /*dict*/, const std::string& /*fullPath*/) { return false; }

bool FileUtils::writeValueMapToFile(ValueMap& /*dict*/, const std::string& /*fullPath*/) { return false; }

bool FileUtils::writeValueVectorToFile(const ValueVector& /*vecData*/, const std::string& /*fullPath*/) {
    return false;
}

ValueMap FileUtils::getValueMapFromFile(const std::string& /*filename*/) { return ValueMap(); }

ValueMap FileUtils::getValueMapFromData(const char* /*filedata*/, int /*filesize*/) { return ValueMap(); }

ValueVector FileUtils::getValueVectorFromFile(const std::string& /*filename*/) { return ValueVector(); }

void FileUtils::compactValueMap(ValueMap& /*dict*/) {}

void FileUtils::compactValueVector(ValueVector& /*vec*/) {}

} // namespace engine
