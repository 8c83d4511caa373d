#pragma once

#include "engine/foundation/Data.h"
#include "engine/foundation/Value.h"

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Destination of file contents, so callers receive bytes without a second copy.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() {}
    virtual void resize(size_t size) = 0;
    virtual void* buffer() const = 0;
};

template <typename T>
class ResizableBufferAdapter {};

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* buffer) : _buffer(buffer) {}
    void resize(size_t size) override { _buffer->resize(size); }
    void* buffer() const override { return _buffer->empty() ? nullptr : &(*_buffer)[0]; }

private:
    std::string* _buffer;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* buffer) : _buffer(buffer) {}
    void resize(size_t size) override;
    void* buffer() const override { return _buffer->getBytes(); }

private:
    Data* _buffer;
};

// The file layer: finds files over search paths and resolution directories,
// reads and writes them, and reads and writes property lists. One instance
// per process (getInstance); lookups may run on worker threads.
class FileUtils {
public:
    enum class ReadStatus {
        Ok = 0,
        NotFound = 1,
        OpenFailed = 2,
        ReadFailed = 3,
    };

    static FileUtils* getInstance();
    // Replaces (and destroys) the current instance; null makes the next
    // getInstance create a fresh one.
    static void setDelegate(FileUtils* delegate);

    // Collapses "." and ".." path components ("a/b/../c" -> "a/c"); a ".."
    // after the first component of a relative path is kept.
    static std::string normalizePath(const std::string& path);
    // Everything before the last "/", normalised; "" without a "/".
    static std::string getFileDir(const std::string& path);

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    virtual ReadStatus readFileContents(const std::string& filename, ResizableBuffer& buffer);
    // The caller frees the returned block with free().
    virtual unsigned char* readFileBytes(const std::string& filename, const char* mode, ssize_t* size);
    virtual unsigned char* readZipEntry(const std::string& zipFilePath, const std::string& filename, ssize_t* size);

    virtual std::string fullPathForFilename(const std::string& filename);
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual const std::vector<std::string>& getSearchPaths() const;
    virtual const std::vector<std::string>& getOriginalSearchPaths() const;

    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    // Entries holding NONE are removed from `dict` before it is written.
    virtual bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);

    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool isFileExist(const std::string& filename);
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath);
    virtual std::vector<std::string> listFiles(const std::string& dirPath);
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files);
    virtual bool createDirectory(const std::string& dirPath);
    virtual bool removeDirectory(const std::string& dirPath);
    virtual bool removeFile(const std::string& filepath);
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    virtual int64_t getFileSize(const std::string& filepath);

    void addSearchPath(const std::string& path, bool front = false);
    const std::string& getDefaultResourceRootPath() const;
    void setDefaultResourceRootPath(const std::string& path);

protected:
    FileUtils();

    virtual bool init();
    virtual std::string lookUpFilename(const std::string& filename);
    virtual bool isFileExistAtPath(const std::string& path) const = 0;
    virtual bool isDirectoryExistAtPath(const std::string& dirPath) const;
    virtual std::string findInSearchPath(const std::string& filename, const std::string& resolutionDirectory,
                                         const std::string& searchPath);
    virtual std::string resolveInDirectory(const std::string& directory, const std::string& filename);
    virtual void compactValueMap(ValueMap& dict);
    virtual void compactValueVector(ValueVector& vec);

    // Creates every missing directory along the path, cutting it at any of `separators`.
    // Removes a tree depth-first without following links; a failed removal is
    // passed to `reportFailure` and ends the walk.
    static bool removeTree(const std::string& path, void (*reportFailure)(const char* path));

    // The full-path cache is shared with worker threads.
    bool cachedFullPath(const std::string& name, std::string* fullPath) const;
    void cacheFullPath(const std::string& name, const std::string& fullPath);
    void clearFullPathCache();

    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrderArray;
    std::vector<std::string> _searchPathArray;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResRootPath;
    std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;

private:
    mutable std::mutex _fullPathCacheMutex;
};

} // namespace engine
