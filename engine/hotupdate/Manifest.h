#pragma once
// A hot-update manifest: version keys, package URL, assets with checksums and
// download states, search paths. The parsed JSON document is kept and edited
// in place, so keys this class does not read survive a save.

#include "engine/foundation/Ref.h"

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FileUtils;

namespace extension {

struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed = false;
    float size = 0.0f;
    int downloadState = 3;
};

enum ManifestAssetState { UNSTARTED = 0, DOWNLOADING = 1, SUCCEEDED = 2, UNMARKED = 3 };

enum class AssetDiffType { ADDED = 0, DELETED = 1, MODIFIED = 2 };

struct ManifestAssetDiff {
    ManifestAsset asset;
    AssetDiffType type;
};

struct DownloadUnit {
    std::string url;
    std::string storagePath;
    std::string customId;
    float size = 0.0f;
};
using DownloadUnits = std::unordered_map<std::string, DownloadUnit>;

using VersionCompareHandle = std::function<int(const std::string& versionA, const std::string& versionB)>;

// Negative, zero or positive as versionA is older, equal or newer.
int compareManifestVersions(const std::string& versionA, const std::string& versionB);

// True for a non-empty relative path without a ".." component ("/" and "\"
// both separate), i.e. one that stays below the directory it is joined to.
bool isContainedRelativePath(const std::string& path);

class Manifest : public Ref {
public:
    explicit Manifest(const std::string& manifestUrl = "");
    Manifest(const std::string& content, const std::string& manifestRoot);
    ~Manifest() override = default;

    void parseFile(const std::string& manifestUrl);
    void parseJSONString(const std::string& content, const std::string& manifestRoot);
    void parseVersionFile(const std::string& versionUrl);

    const std::string& getManifestRoot() const { return _manifestRoot; }
    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getVersion() const { return _version; }
    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    bool isUpdating() const { return _updating; }
    const std::unordered_map<std::string, ManifestAsset>& getAssets() const { return _assets; }

    void setUpdating(bool isUpdating);
    bool isVersionAtLeast(const Manifest* other, const VersionCompareHandle& handle) const;
    bool isVersionNewer(const Manifest* other, const VersionCompareHandle& handle) const;
    bool hasSameVersion(const Manifest* other) const;
    std::unordered_map<std::string, ManifestAssetDiff> diffAssets(const Manifest* other) const;
    void collectUnfinishedUnits(DownloadUnits* units) const;
    std::vector<std::string> getSearchPaths() const;
    void prependToFileSearchPaths() const;
    void markAssetState(const std::string& key, int state);
    void saveJson(const std::string& path) const;

    // The manager moves an installed manifest to its storage directory.
    void setManifestRoot(const std::string& root) { _manifestRoot = root; }

private:
    void clear();
    // False for a missing or empty file and for text that does not parse.
    bool readJsonFile(const std::string& path);
    bool readJsonText(const std::string& text);
    void readVersionKeys();
    void readManifestKeys();
    int compareVersionWith(const Manifest* other, const VersionCompareHandle& handle) const;
    std::string searchPathOf(const std::string& entry) const;

    bool _versionLoaded = false;
    bool _loaded = false;
    bool _updating = false;
    FileUtils* _fileUtils;
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVersions;
    std::string _engineVersion;
    std::unordered_map<std::string, ManifestAsset> _assets;
    std::vector<std::string> _searchPaths;
    rapidjson::Document _document;
};

} // namespace extension
} // namespace engine
