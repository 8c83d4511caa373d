/*
 * Reads a manifest from JSON, compares it with another one and records download progress in it.
 * The parsed document is kept next to the fields filled from it: readers use the fields, while
 * saveJson writes the document. Changes that must survive a save, the updating flag and the asset
 * states, are therefore made in both. Loading goes through readVersionKeys first and then, for a
 * full manifest, readManifestKeys, which sets the loaded flag last. The path check and the version
 * comparison stand apart from the class and hold no state.
 */
#include "engine/hotupdate/Manifest.h"

#include "engine/foundation/JsonText.h"
#include "engine/foundation/Log.h"
#include "engine/host/FileUtils.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

namespace engine {
namespace extension {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Up to four dotted numbers; the count converted, or EOF for empty text.
int scanVersion(const std::string& text, int numbers[4]) {
    return std::sscanf(text.c_str(), "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
}

} // namespace

// Returns a value above, equal to or below zero. Numbers are compared from left to right, so
// "1.10.0" is newer than "1.9.3", which plain text order would turn round. Parts that are absent
// count as zero, making "1.2" equal to "1.2.0".
int compareManifestVersions(const std::string& versionA, const std::string& versionB) {
    int a[4] = {0, 0, 0, 0};
    int b[4] = {0, 0, 0, 0};
    // Only a text that does not start with a number sends both to a text comparison. Empty text
    // gives EOF, not 0, and so compares as 0.0.0.0.
    if (scanVersion(versionA, a) == 0 || scanVersion(versionB, b) == 0)
        return std::strcmp(versionA.c_str(), versionB.c_str());
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// Accepts a path only if it is not empty, does not start with a separator and has no part that is
// exactly "..". So "a/../b" is refused while "a..b/c" passes. Both kinds of slash separate parts
// on each platform.
bool isContainedRelativePath(const std::string& path) {
    if (path.empty() || isSeparator(path[0])) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        if (path.compare(start, end - start, "..") == 0) return false;
        // Steps over the separator. For "a/.." the parts start at 0 and 2; the next start, 5,
        // would lie past the size of 4 and end the loop.
        start = end + 1;
    }
    return true;
}

// A file that cannot be read or parsed raises no error here; the manifest just stays unloaded,
// which callers see through isLoaded().
Manifest::Manifest(const std::string& manifestUrl) : _fileUtils(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) parseFile(manifestUrl);
}

Manifest::Manifest(const std::string& content, const std::string& manifestRoot) : _fileUtils(FileUtils::getInstance()) {
    if (!content.empty()) parseJSONString(content, manifestRoot);
}

// A version file fills only the first group of fields, a full manifest both. The JSON document is
// not touched.
void Manifest::clear() {
    if (_versionLoaded || _loaded) {
        _groups.clear();
        _groupVersions.clear();
        _remoteManifestUrl.clear();
        _remoteVersionUrl.clear();
        _version.clear();
        _engineVersion.clear();
        _versionLoaded = false;
    }
    if (_loaded) {
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

bool Manifest::readJsonText(const std::string& text) {
    // Parsed aside: text that does not parse leaves the document as it was.
    rapidjson::Document parsed;
    if (!parseJson(parsed, text)) return false;
    // Swap exchanges the values together with their allocators, so the new tree stays valid after
    // `parsed` is destroyed with the old one.
    _document.Swap(parsed);
    return true;
}

// The fields are cleared before the file is looked at, so after a failed read the manifest counts
// as unloaded even though the old document is still held.
bool Manifest::readJsonFile(const std::string& path) {
    clear();
    if (!_fileUtils->isFileExist(path)) return false;
    const std::string text = _fileUtils->getStringFromFile(path);
    if (text.empty()) return false;
    return readJsonText(text);
}

void Manifest::parseFile(const std::string& manifestUrl) {
    // A missing or empty file reads nothing, not the document read before.
    if (!readJsonFile(manifestUrl) || !_document.IsObject()) return;
    const size_t slash = manifestUrl.find_last_of("/\\");
    // The root keeps its closing slash, since asset and search paths are appended to it directly.
    if (slash != std::string::npos) _manifestRoot = manifestUrl.substr(0, slash + 1);
    readManifestKeys();
}

void Manifest::parseJSONString(const std::string& content, const std::string& manifestRoot) {
    if (content.empty()) return;
    if (!readJsonText(content) || !_document.IsObject()) return;
    _manifestRoot = manifestRoot;
    readManifestKeys();
}

// Reads only the version keys and leaves the loaded flag unset, so the result can be compared by
// version but does not count as a full manifest.
void Manifest::parseVersionFile(const std::string& versionUrl) {
    if (!readJsonFile(versionUrl) || !_document.IsObject()) return;
    readVersionKeys();
}

void Manifest::readVersionKeys() {
    // A key that is absent or not a string leaves the field as it was. The length is passed along
    // so that a zero character inside the text does not cut it.
    auto readString = [this](const char* key, std::string* out) {
        auto it = _document.FindMember(key);
        if (it != _document.MemberEnd() && it->value.IsString())
            out->assign(it->value.GetString(), it->value.GetStringLength());
    };
    readString("remoteManifestUrl", &_remoteManifestUrl);
    readString("remoteVersionUrl", &_remoteVersionUrl);
    readString("version", &_version);
    auto groups = _document.FindMember("groupVersions");
    if (groups != _document.MemberEnd() && groups->value.IsObject()) {
        for (auto m = groups->value.MemberBegin(); m != groups->value.MemberEnd(); ++m) {
            std::string name(m->name.GetString(), m->name.GetStringLength());
            // A group whose version is not a string still counts as a group, with version "0".
            std::string version =
                m->value.IsString() ? std::string(m->value.GetString(), m->value.GetStringLength()) : std::string("0");
            _groups.push_back(name);
            _groupVersions.emplace(name, version);
        }
    }
    readString("engineVersion", &_engineVersion);
    auto updating = _document.FindMember("updating");
    if (updating != _document.MemberEnd() && updating->value.IsBool()) _updating = updating->value.GetBool();
    _versionLoaded = true;
}

// Entries of the wrong type are skipped one by one instead of failing the whole manifest, so a
// loaded manifest may lack values the text tried to give.
void Manifest::readManifestKeys() {
    readVersionKeys();
    auto package = _document.FindMember("packageUrl");
    if (package != _document.MemberEnd() && package->value.IsString()) {
        _packageUrl.assign(package->value.GetString(), package->value.GetStringLength());
        if (!_packageUrl.empty() && _packageUrl.back() != '/') _packageUrl += '/';
    }
    auto assets = _document.FindMember("assets");
    if (assets != _document.MemberEnd() && assets->value.IsObject()) {
        for (auto m = assets->value.MemberBegin(); m != assets->value.MemberEnd(); ++m) {
            // An entry that is not an object is no asset at all.
            if (!m->value.IsObject()) continue;
            std::string key(m->name.GetString(), m->name.GetStringLength());
            ManifestAsset asset;
            // The key serves as the path unless the entry names another one below.
            asset.path = key;
            const rapidjson::Value& entry = m->value;
            auto md5 = entry.FindMember("md5");
            if (md5 != entry.MemberEnd() && md5->value.IsString())
                asset.md5.assign(md5->value.GetString(), md5->value.GetStringLength());
            auto path = entry.FindMember("path");
            if (path != entry.MemberEnd() && path->value.IsString())
                asset.path.assign(path->value.GetString(), path->value.GetStringLength());
            auto compressed = entry.FindMember("compressed");
            if (compressed != entry.MemberEnd() && compressed->value.IsBool())
                asset.compressed = compressed->value.GetBool();
            auto size = entry.FindMember("size");
            // A fraction or a number outside the int range is not taken, and the asset keeps its
            // default size.
            if (size != entry.MemberEnd() && size->value.IsInt()) asset.size = static_cast<float>(size->value.GetInt());
            auto state = entry.FindMember("downloadState");
            if (state != entry.MemberEnd() && state->value.IsInt()) asset.downloadState = state->value.GetInt();
            // For a repeated key the first object wins, as emplace does not overwrite.
            // markAssetState relies on the same choice when it looks for the entry.
            _assets.emplace(key, asset);
        }
    }
    auto paths = _document.FindMember("searchPaths");
    if (paths != _document.MemberEnd() && paths->value.IsArray()) {
        for (auto& p : paths->value.GetArray()) {
            if (!p.IsString()) continue;
            std::string entry(p.GetString(), p.GetStringLength());
            // Search paths come first in every file lookup: one that leaves
            // the manifest's directory would serve files from anywhere.
            if (!entry.empty() && !isContainedRelativePath(entry)) {
                log("Manifest search path \"%s\" leaves the storage directory: skipped", entry.c_str());
                continue;
            }
            _searchPaths.push_back(std::move(entry));
        }
    }
    _loaded = true;
}

// Does nothing on a manifest that is not fully loaded. The document is changed along with the
// field, because a save writes only the document.
void Manifest::setUpdating(bool isUpdating) {
    if (!_loaded || !_document.IsObject()) return;
    auto it = _document.FindMember("updating");
    // A value of another type is replaced rather than shadowed by a second key.
    if (it != _document.MemberEnd()) {
        it->value.SetBool(isUpdating);
    } else {
        _document.AddMember("updating", rapidjson::Value(isUpdating), _document.GetAllocator());
    }
    _updating = isUpdating;
}

// A caller's own handle replaces the built-in order completely and must follow the same sign rule,
// since the two methods below test only for zero and above. `other` must not be null.
int Manifest::compareVersionWith(const Manifest* other, const VersionCompareHandle& handle) const {
    return handle ? handle(_version, other->_version) : compareManifestVersions(_version, other->_version);
}

bool Manifest::isVersionAtLeast(const Manifest* other, const VersionCompareHandle& handle) const {
    return compareVersionWith(other, handle) >= 0;
}

bool Manifest::isVersionNewer(const Manifest* other, const VersionCompareHandle& handle) const {
    return compareVersionWith(other, handle) > 0;
}

// Stricter than a comparison result of zero: the version texts must match exactly, so "1.2" and
// "1.2.0" differ here. The groups must also be the same, in the same order and with equal
// versions.
bool Manifest::hasSameVersion(const Manifest* other) const {
    if (_version != other->_version || _groups != other->_groups) return false;
    for (const std::string& group : _groups) {
        auto mine = _groupVersions.find(group);
        auto theirs = other->_groupVersions.find(group);
        if (mine == _groupVersions.end() || theirs == other->_groupVersions.end() || mine->second != theirs->second)
            return false;
    }
    return true;
}

// Gives the steps that lead from this manifest to `other`, matched by key and decided by md5
// alone. Deleted entries carry this manifest's asset, added and modified ones that of `other`.
// With a and b here and b (new md5) and c there, a is deleted, b modified and c added.
std::unordered_map<std::string, ManifestAssetDiff> Manifest::diffAssets(const Manifest* other) const {
    std::unordered_map<std::string, ManifestAssetDiff> diff;
    const auto& theirs = other->_assets;
    for (const auto& mine : _assets) {
        auto found = theirs.find(mine.first);
        if (found == theirs.end()) {
            diff.emplace(mine.first, ManifestAssetDiff{mine.second, AssetDiffType::DELETED});
        } else if (found->second.md5 != mine.second.md5) {
            diff.emplace(mine.first, ManifestAssetDiff{found->second, AssetDiffType::MODIFIED});
        }
    }
    for (const auto& asset : theirs) {
        if (_assets.find(asset.first) == _assets.end())
            diff.emplace(asset.first, ManifestAssetDiff{asset.second, AssetDiffType::ADDED});
    }
    return diff;
}

// Anything started but not completed counts as unfinished, including assets still marked as
// downloading when the run broke off. Units already in the map under the same key are kept.
void Manifest::collectUnfinishedUnits(DownloadUnits* units) const {
    for (const auto& entry : _assets) {
        const ManifestAsset& asset = entry.second;
        if (asset.downloadState == SUCCEEDED || asset.downloadState == UNMARKED) continue;
        DownloadUnit unit;
        unit.url = _packageUrl + asset.path;
        unit.storagePath = _manifestRoot + asset.path;
        unit.customId = entry.first;
        unit.size = asset.size;
        units->emplace(entry.first, unit);
    }
}

std::string Manifest::searchPathOf(const std::string& entry) const {
    std::string path = entry;
    if (!path.empty() && path.back() != '/') path += '/';
    return _manifestRoot + path;
}

// The root comes first, then the entries from last to first. This differs from the order that
// prependToFileSearchPaths produces.
std::vector<std::string> Manifest::getSearchPaths() const {
    std::vector<std::string> paths{_manifestRoot};
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) paths.push_back(searchPathOf(*it));
    return paths;
}

void Manifest::prependToFileSearchPaths() const {
    std::vector<std::string> paths = _fileUtils->getSearchPaths();
    bool changed = false;
    if (std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        paths.insert(paths.begin(), _manifestRoot);
        changed = true;
    }
    // Going backwards while inserting at the front keeps the manifest's own order. Entries "x" and
    // "y" end up as x, y, then the paths that were there before, so they are searched ahead of the
    // root.
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        paths.insert(paths.begin(), searchPathOf(*it));
        changed = true;
    }
    if (changed) _fileUtils->setSearchPaths(paths);
}

// Updates the field first and then the document, so that the next saveJson records the state. An
// unknown key is ignored.
void Manifest::markAssetState(const std::string& key, int state) {
    auto found = _assets.find(key);
    if (found == _assets.end()) return;
    found->second.downloadState = state;
    if (!_document.IsObject()) return;
    auto assets = _document.FindMember("assets");
    if (assets == _document.MemberEnd() || !assets->value.IsObject()) return;
    // The entry the asset was read from: the first object under its name (a
    // repeated name may come first with a value that is no asset).
    auto entry = assets->value.MemberBegin();
    for (; entry != assets->value.MemberEnd(); ++entry) {
        if (entry->value.IsObject() &&
            key.compare(0, std::string::npos, entry->name.GetString(), entry->name.GetStringLength()) == 0)
            break;
    }
    if (entry == assets->value.MemberEnd()) return;
    // An existing value is overwritten, since adding a second member of the same name would leave
    // lookups finding the old one.
    auto stateMember = entry->value.FindMember("downloadState");
    if (stateMember != entry->value.MemberEnd()) {
        stateMember->value.SetInt(state);
    } else {
        entry->value.AddMember("downloadState", rapidjson::Value(state), _document.GetAllocator());
    }
}

// Writes the document as it stands, including keys this class never reads. Earlier content of the
// file is replaced.
void Manifest::saveJson(const std::string& path) const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    _document.Accept(writer);
    std::ofstream out(_fileUtils->getSuitableFOpen(path), std::ios::out | std::ios::trunc);
    if (out.bad()) return;
    out << buffer.GetString() << "\n";
    out.flush();
}

} // namespace extension
} // namespace engine
