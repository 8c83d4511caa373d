#pragma once

#include "engine/host/FileUtils.h"

#include <string>

namespace engine {

// The file layer on Linux. The game folder plays the application bundle:
// relative names resolve inside it. The documents directory is the default
// writable path.
class FileUtilsLinux : public FileUtils {
public:
    // The game folder, taken by each instance when it is constructed; the
    // current directory until set.
    static void setMainBundlePath(const std::string& dir);
    static std::string getMainBundlePath();

    // The documents directory (the launch code passes --writable DIR); it is
    // created and ends in "/". False when it cannot be created.
    static bool setDocumentsDirectory(const std::string& dir);
    // The directory set above, else a folder named after the game under
    // $XDG_DATA_HOME (or ~/.local/share), created on first use.
    static std::string getDocumentsDirectory();

    FileUtilsLinux();

    const std::string& getBundlePath() const { return _bundlePath; }

    std::string getWritablePath() const override;
    bool isFileExistAtPath(const std::string& path) const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool writeToFile(ValueMap& dict, const std::string& fullPath) override;
    bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) override;
    bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) override;
    bool createDirectory(const std::string& dirPath) override;
    bool removeDirectory(const std::string& dirPath) override;

protected:
    std::string resolveInDirectory(const std::string& directory, const std::string& filename) override;
    void compactValueMap(ValueMap& dict) override;
    void compactValueVector(ValueVector& vec) override;

private:
    // A file or directory of that name inside the bundle's `directory`.
    std::string bundlePathForResource(const std::string& filename, const std::string& directory) const;

    std::string _bundlePath; // absolute, ending in "/"
};

} // namespace engine
