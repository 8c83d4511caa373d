/*
 * Runs an asset update as a state machine driven by downloader reports. update() or checkUpdate()
 * records one pending request, then the version file and, when needed, the full manifest are
 * fetched and compared with the local manifest. A remote version that is not newer ends in
 * becomeCurrent(); otherwise the update is prepared or the asset download starts. _state says
 * which step may run next, and most steps return at once when it does not match, so it must be set
 * before the step is called. sendUpdateEvent() reports outcomes and also clears the pending
 * request, which is what allows the next one.
 */
#include "engine/hotupdate/AssetsManagerEx.h"

#include "engine/foundation/StringUtils.h"
#include "engine/host/FileUtils.h"
#include "engine/network/Downloader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace engine {
namespace extension {

// These ids share one namespace with the asset keys passed as task identifiers. The download
// handlers compare against them first, so an asset with the same key would be taken for the
// version file or manifest.
const std::string AssetsManagerEx::VERSION_TASK_ID = "@version";
const std::string AssetsManagerEx::MANIFEST_TASK_ID = "@manifest";

namespace {

const char* const VERSION_FILENAME = "version.manifest";
// The manifest being fetched lives in the staging folder under this name; the installed one lives
// in storage under the next name.
const char* const TEMP_MANIFEST_FILENAME = "project.manifest.temp";
const char* const MANIFEST_FILENAME = "project.manifest";

// The whole part of a percentage; unknown totals give NaN or infinity,
// which have none.
long long wholePercent(float percent) {
    // All non-finite values map to the same number, so two unknown percentages in a row count as
    // no change.
    if (!std::isfinite(percent)) return std::numeric_limits<long long>::min();
    // The clamp keeps the cast inside the range of long long. 41.9 gives 41.
    return static_cast<long long>(std::max(-1e15f, std::min(1e15f, percent)));
}

// A storage path the manager can own: not empty and not the file-system root.
bool usableStoragePath(const std::string& path) { return path.find_first_not_of('/') != std::string::npos; }

} // namespace

// Event

EventAssetsManagerEx::EventAssetsManagerEx(const std::string& /*eventName*/, AssetsManagerEx* manager, int code,
                                           const std::string& assetId, const std::string& message, int curleCode,
                                           int curlmCode)
    : _code(code), _manager(manager), _message(message), _assetId(assetId), _curleCode(curleCode),
      _curlmCode(curlmCode) {
    // The token is what later tells whether the raw _manager pointer may still be used. Without a
    // manager the pointer is null, so getAssetsManagerEx() answers null in either case.
    if (manager != nullptr) _managerAlive = manager->_liveness.token();
}

AssetsManagerEx* EventAssetsManagerEx::getAssetsManagerEx() const { return _managerAlive.alive() ? _manager : nullptr; }

// The counters are not stored in the event. They are read from the manager when asked, so an event
// kept for later shows the numbers of that later moment.
double EventAssetsManagerEx::getDownloadedBytes() const {
    const AssetsManagerEx* m = getAssetsManagerEx();
    return m ? m->_downloadedBytes : 0.0;
}

double EventAssetsManagerEx::getTotalBytes() const {
    const AssetsManagerEx* m = getAssetsManagerEx();
    return m ? m->_totalBytes : 0.0;
}

int EventAssetsManagerEx::getDownloadedFiles() const {
    const AssetsManagerEx* m = getAssetsManagerEx();
    return m ? m->_totalFiles - m->_filesLeft : 0;
}

int EventAssetsManagerEx::getTotalFiles() const {
    const AssetsManagerEx* m = getAssetsManagerEx();
    return m ? m->_totalFiles : 0;
}

float EventAssetsManagerEx::getPercent() const {
    const AssetsManagerEx* m = getAssetsManagerEx();
    // A fraction, not a percentage: 50 of 200 bytes gives 0.25.
    return m ? static_cast<float>(m->_downloadedBytes / m->_totalBytes) : 0.0f;
}

float EventAssetsManagerEx::getPercentByFile() const {
    const AssetsManagerEx* m = getAssetsManagerEx();
    // Also a fraction: 10 files with 4 left gives 0.6.
    return m ? static_cast<float>(m->_totalFiles - m->_filesLeft) / static_cast<float>(m->_totalFiles) : 0.0f;
}

bool EventAssetsManagerEx::isResuming() const {
    const AssetsManagerEx* m = getAssetsManagerEx();
    return m ? m->_resumingRun : false;
}

// Construction

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath) {
    init(manifestUrl, storagePath);
}

// The handle is set in the initialiser list because init() may load manifests and compare versions
// straight away.
AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                                 const VersionCompareHandle& handle)
    : _versionCompareHandle(handle) {
    init(manifestUrl, storagePath);
}

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath) {
    auto* manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    // The caller gets an autoreleased object and must retain it to keep it.
    if (manager != nullptr) manager->autorelease();
    return manager;
}

// The downloader is held by a shared pointer and its callbacks capture this, so they are cleared
// first; a downloader that outlived the manager would otherwise call into freed memory.
AssetsManagerEx::~AssetsManagerEx() {
    _downloader->onTaskError = nullptr;
    _downloader->onFileTaskSuccess = nullptr;
    _downloader->onTaskProgress = nullptr;
    releaseManifests();
}

void AssetsManagerEx::releaseManifests() {
    // The staging pointer may be the same object as the local or remote manifest. It is released
    // here only when distinct, since the shared object is released once below.
    if (_stagingManifest != nullptr && _stagingManifest != _localManifest && _stagingManifest != _remoteManifest)
        _stagingManifest->release();
    if (_localManifest != nullptr) _localManifest->release();
    if (_remoteManifest != nullptr) _remoteManifest->release();
    // Clearing all three makes a second call harmless.
    _stagingManifest = _localManifest = _remoteManifest = nullptr;
}

void AssetsManagerEx::init(const std::string& manifestUrl, const std::string& storagePath) {
    _eventTag = StringUtils::format("__engine_assets_manager_%p", static_cast<void*>(this));
    _fileUtils = FileUtils::getInstance();
    network::DownloaderHints hints;
    // Copied once, at construction. setMaxConcurrentTask() later changes the field but not this
    // hint.
    hints.countOfMaxProcessingTasks = static_cast<uint32_t>(_maxConcurrentTask);
    hints.timeoutInSeconds = 45;
    hints.tempFileNameSuffix = ".tmp";
    _downloader = std::make_shared<network::Downloader>(hints);
    _downloader->onTaskError = [this](const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                      const std::string& errorStr) {
        handleDownloadError(task, errorCode, errorCodeInternal, errorStr);
    };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task, int64_t, int64_t totalBytesReceived,
                                         int64_t totalBytesExpected) {
        // The handler takes the total first and the received count second, the reverse of the
        // downloader's order.
        handleDownloadProgress(static_cast<double>(totalBytesExpected), static_cast<double>(totalBytesReceived),
                               task.requestURL, task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask& task) {
        handleDownloadSuccess(task.requestURL, task.storagePath, task.identifier);
    };
    // The downloader is created before this check because the destructor dereferences it even when
    // the path was refused.
    if (!applyStoragePath(storagePath)) return;
    if (!manifestUrl.empty()) loadLocalManifest(manifestUrl);
}

// Derives every path from one root: "/data/pkg" gives storage "/data/pkg/" and staging
// "/data/pkg_temp/", a sibling, so clearing one leaves the other alone. A refused path leaves the
// earlier ones untouched.
bool AssetsManagerEx::applyStoragePath(const std::string& path) {
    // "" has no last character to put "_temp" before, and "/" would make a
    // newer base manifest remove the whole tree.
    if (!usableStoragePath(path)) return false;
    _storageUsable = true;
    _storagePath = path;
    if (_storagePath.back() != '/') _storagePath += '/';
    _fileUtils->createDirectory(_storagePath);
    _stagingPath = _storagePath;
    _stagingPath.insert(_stagingPath.size() - 1, "_temp");
    _fileUtils->createDirectory(_stagingPath);
    _versionFilePath = _stagingPath + VERSION_FILENAME;
    _cachedManifestPath = _storagePath + MANIFEST_FILENAME;
    _stagingManifestPath = _stagingPath + TEMP_MANIFEST_FILENAME;
    return true;
}

// Local manifest

bool AssetsManagerEx::loadLocalManifest(const std::string& manifestUrl) {
    // Once a manifest has been accepted the state is past UNINITIALISED and a second load is
    // refused. After a failed parse the state has not moved, so the call can be repeated.
    if (manifestUrl.empty() || _state > UNINITIALISED || !_storageUsable) return false;
    _localManifestPath = manifestUrl;
    if (_localManifest != nullptr) _localManifest->release();
    _localManifest = new (std::nothrow) Manifest();
    if (_localManifest == nullptr) return false;

    Manifest* cached = nullptr;
    if (_fileUtils->isFileExist(_cachedManifestPath)) {
        cached = new (std::nothrow) Manifest();
        if (cached != nullptr) {
            cached->parseFile(_cachedManifestPath);
            if (!cached->isLoaded()) {
                // A cached manifest that does not parse is deleted, so the next start falls back
                // to the base manifest without trying it again.
                _fileUtils->removeFile(_cachedManifestPath);
                cached->release();
                cached = nullptr;
            }
        }
    }

    // The base manifest must not be found inside the cached assets.
    const std::vector<std::string> savedPaths = _fileUtils->getSearchPaths();
    if (cached != nullptr) {
        std::vector<std::string> trimmed = savedPaths;
        // For each cached search path only the first match is taken out. The change is temporary:
        // the saved list is put back right after the parse.
        for (const std::string& path : cached->getSearchPaths()) {
            for (auto it = trimmed.begin(); it != trimmed.end(); ++it) {
                if (*it == path) {
                    trimmed.erase(it);
                    break;
                }
            }
        }
        _fileUtils->setSearchPaths(trimmed);
    }
    _localManifest->parseFile(_localManifestPath);
    if (cached != nullptr) _fileUtils->setSearchPaths(savedPaths);

    if (_localManifest->isLoaded()) {
        if (cached != nullptr) {
            takeCachedManifest(cached);
            // takeCachedManifest() has consumed the reference. Clearing the pointer keeps the
            // release further down from dropping it twice; that release serves the case where the
            // base manifest did not load.
            cached = nullptr;
        }
        // Taken only after the cached manifest may have replaced the local one. It points into
        // that manifest and is valid only as long as it lives.
        _localAssets = &_localManifest->getAssets();
        _localManifest->prependToFileSearchPaths();
    }
    if (cached != nullptr) cached->release();

    if (_localManifest->isLoaded()) {
        createWorkingManifests();
        if (_initialised) _state = NOT_CHECKED;
    } else {
        sendUpdateEvent(NO_LOCAL_MANIFEST);
    }
    // Tested again, null included, because createWorkingManifests() releases every manifest when
    // it cannot allocate the remote one.
    return _localManifest != nullptr && _localManifest->isLoaded();
}

// Takes a manifest the caller has already parsed. An empty storagePath keeps the current folders,
// which must then be usable. The manager holds its own reference, so the caller's stays the
// caller's.
bool AssetsManagerEx::loadLocalManifest(Manifest* localManifest, const std::string& storagePath) {
    if (localManifest == nullptr || _state > UNINITIALISED || !localManifest->isLoaded()) return false;
    if (!storagePath.empty()) {
        if (!applyStoragePath(storagePath)) return false;
    } else if (!_storageUsable) {
        return false;
    }
    _initialised = true;
    // Retain comes before release so that passing the manifest already held cannot drop its count
    // to zero in between.
    localManifest->retain();
    if (_localManifest != nullptr) _localManifest->release();
    _localManifest = localManifest;

    if (_fileUtils->isFileExist(_cachedManifestPath)) {
        auto* cached = new (std::nothrow) Manifest();
        if (cached != nullptr) {
            cached->parseFile(_cachedManifestPath);
            if (!cached->isLoaded()) {
                _fileUtils->removeFile(_cachedManifestPath);
                cached->release();
            } else {
                takeCachedManifest(cached);
            }
        }
    }
    _localAssets = &_localManifest->getAssets();
    _localManifest->prependToFileSearchPaths();
    createWorkingManifests();
    if (_initialised) _state = NOT_CHECKED;
    // False here means that createWorkingManifests() failed and undid the set-up.
    return _initialised;
}

// Takes the loaded cached manifest: it replaces the local one unless the
// local one is newer, whose version makes the cached files stale.
void AssetsManagerEx::takeCachedManifest(Manifest* cached) {
    if (_localManifest->isVersionNewer(cached, _versionCompareHandle)) {
        _fileUtils->removeDirectory(_storagePath);
        _fileUtils->createDirectory(_storagePath);
        cached->release();
    } else {
        _localManifest->release();
        _localManifest = cached;
    }
}

// Prepares the two manifests an update works with: the staging one, read from what an earlier run
// left behind, and an empty remote one to be filled by the fetched files.
void AssetsManagerEx::createWorkingManifests() {
    _initialised = true;
    if (_stagingManifest != nullptr && _stagingManifest != _localManifest && _stagingManifest != _remoteManifest)
        _stagingManifest->release();
    _stagingManifest = new (std::nothrow) Manifest();
    if (_stagingManifest != nullptr) {
        _stagingManifest->parseFile(_stagingManifestPath);
        // A missing file is normal and leaves an unloaded manifest in place. A file that exists
        // but does not parse makes the staging folder worthless, so both are dropped and
        // _stagingManifest is null afterwards.
        if (_fileUtils->isFileExist(_stagingManifestPath) && !_stagingManifest->isLoaded()) {
            _fileUtils->removeDirectory(_stagingPath);
            _stagingManifest->release();
            _stagingManifest = nullptr;
        }
    }
    if (_remoteManifest != nullptr) _remoteManifest->release();
    _remoteManifest = new (std::nothrow) Manifest();
    if (_remoteManifest == nullptr || _localManifest == nullptr) {
        _initialised = false;
        releaseManifests();
        // It pointed into the local manifest that has just been released.
        _localAssets = nullptr;
    }
}

// Supplies the remote manifest directly, so no version or manifest download is needed. True means
// that it was accepted, even when the local version turns out to be current.
bool AssetsManagerEx::loadRemoteManifest(Manifest* remoteManifest) {
    if (!_initialised || remoteManifest == nullptr || _state > NOT_CHECKED || !remoteManifest->isLoaded()) return false;
    remoteManifest->retain();
    if (_remoteManifest != nullptr) _remoteManifest->release();
    _remoteManifest = remoteManifest;
    if (_localManifest->isVersionAtLeast(_remoteManifest, _versionCompareHandle)) {
        becomeCurrent();
    } else {
        // Set before the event, so a callback that calls update() at once finds this state and a
        // loaded remote manifest, and goes straight to the asset download.
        _state = UPDATE_AVAILABLE;
        sendUpdateEvent(NEW_VERSION);
    }
    return true;
}

// The local version is at least the remote one: nothing is staged.
void AssetsManagerEx::becomeCurrent() {
    _state = CURRENT;
    _fileUtils->removeDirectory(_stagingPath);
    sendUpdateEvent(ALREADY_CURRENT);
}

// Check

// Takes the request unless one is pending; without a local manifest it ends
// at once with NO_LOCAL_MANIFEST.
bool AssetsManagerEx::beginRequest(uint8_t request) {
    if (_pendingRequest != NO_REQUEST) return false;
    if (!_initialised || _localManifest == nullptr || !_localManifest->isLoaded()) {
        sendUpdateEvent(NO_LOCAL_MANIFEST);
        return false;
    }
    // Stays set until sendUpdateEvent() reports an outcome that ends the request; until then
    // further calls are ignored.
    _pendingRequest = request;
    return true;
}

void AssetsManagerEx::checkUpdate() {
    if (!beginRequest(CHECK_REQUEST)) return;
    switch (_state) {
        case NOT_CHECKED:
        case VERSION_PENDING: fetchVersionFile(); break;
        // The answer is already known, so the event is repeated without a download. Sending it
        // also ends the check request.
        case UPDATE_AVAILABLE: sendUpdateEvent(NEW_VERSION); break;
        case CURRENT: sendUpdateEvent(ALREADY_CURRENT); break;
        case INCOMPLETE:
            // fetchVersionFile() refuses any state beyond VERSION_PENDING, so the state has to go
            // back first.
            _state = NOT_CHECKED;
            fetchVersionFile();
            break;
        default: break;
    }
}

// Picks up at whatever step the state shows, so it serves for a first start, for continuing after
// a check and for retrying an incomplete run.
void AssetsManagerEx::update() {
    if (!beginRequest(UPDATE_REQUEST)) return;
    switch (_state) {
        case NOT_CHECKED:
            _state = VERSION_PENDING;
            fetchVersionFile();
            break;
        case VERSION_PENDING: fetchVersionFile(); break;
        case VERSION_FETCHED: readFetchedVersion(); break;
        case MANIFEST_PENDING: fetchManifestFile(); break;
        case MANIFEST_FETCHED: readFetchedManifest(); break;
        case UPDATE_AVAILABLE:
        case UPDATE_PREPARED:
        case INCOMPLETE:
            // The remote manifest may hold only the version fields, or nothing after a failed
            // download. Assets can be queued only from a fully loaded one, so otherwise the
            // manifest is fetched first.
            if (_remoteManifest != nullptr && _remoteManifest->isLoaded()) {
                startAssetDownload();
            } else {
                _state = MANIFEST_PENDING;
                fetchManifestFile();
            }
            break;
        case ASSETS_DOWNLOADING:
        case UNPACKING:
        // Nothing to start, so the request just taken is given back; kept, it would block later
        // calls.
        case CURRENT: _pendingRequest = NO_REQUEST; break;
        default: break;
    }
}

void AssetsManagerEx::fetchVersionFile() {
    if (_state > VERSION_PENDING) return;
    const std::string& url = _localManifest->getVersionFileUrl();
    if (!url.empty()) {
        _state = VERSION_DOWNLOADING;
        _downloader->createDownloadFileTask(url, _versionFilePath, VERSION_TASK_ID);
    } else {
        // Without a version URL the cheap check is skipped and the full manifest decides.
        _state = MANIFEST_PENDING;
        fetchManifestFile();
    }
}

void AssetsManagerEx::readFetchedVersion() {
    if (_state != VERSION_FETCHED) return;
    _remoteManifest->parseVersionFile(_versionFilePath);
    if (_remoteManifest->isVersionLoaded() &&
        _localManifest->isVersionAtLeast(_remoteManifest, _versionCompareHandle)) {
        becomeCurrent();
    } else {
        // An unreadable version file is not an error. It leads to the manifest download just as a
        // newer version does.
        _state = MANIFEST_PENDING;
        fetchManifestFile();
    }
}

void AssetsManagerEx::fetchManifestFile() {
    // Stricter than fetchVersionFile(): callers must set MANIFEST_PENDING first or nothing
    // happens.
    if (_state != MANIFEST_PENDING) return;
    const std::string& url = _localManifest->getManifestFileUrl();
    if (!url.empty()) {
        _state = MANIFEST_DOWNLOADING;
        // The download replaces the staging record on disk. The copy parsed into _stagingManifest
        // is then the only one left, which is why readFetchedManifest() can write it back.
        _downloader->createDownloadFileTask(url, _stagingManifestPath, MANIFEST_TASK_ID);
    } else {
        sendUpdateEvent(MANIFEST_DOWNLOAD_ERROR);
        _state = NOT_CHECKED;
    }
}

void AssetsManagerEx::readFetchedManifest() {
    if (_state != MANIFEST_FETCHED) return;
    _remoteManifest->parseFile(_stagingManifestPath);
    if (!_remoteManifest->isLoaded()) {
        // The download is not kept for a later start to read again: the
        // staging record it replaced goes back, or the file goes.
        if (_stagingManifest != nullptr && _stagingManifest->isLoaded()) {
            _stagingManifest->saveJson(_stagingManifestPath);
        } else {
            _fileUtils->removeFile(_stagingManifestPath);
        }
        sendUpdateEvent(MANIFEST_PARSE_ERROR);
        _state = NOT_CHECKED;
        return;
    }
    // Compared again because the version file may have been absent, unreadable or failed to
    // download.
    if (_localManifest->isVersionAtLeast(_remoteManifest, _versionCompareHandle)) {
        becomeCurrent();
        return;
    }
    _state = UPDATE_AVAILABLE;
    // Must come before the event below, which clears a check request. An update request survives
    // that event, since its download is only beginning.
    if (_pendingRequest == CHECK_REQUEST) {
        prepareUpdate();
    } else if (_pendingRequest == UPDATE_REQUEST) {
        startAssetDownload();
    }
    sendUpdateEvent(NEW_VERSION);
}

// Downloader reports

void AssetsManagerEx::handleDownloadProgress(double total, double downloaded, const std::string& /*url*/,
                                             const std::string& customId) {
    if (customId == VERSION_TASK_ID || customId == MANIFEST_TASK_ID) {
        // These two files use a plain percentage of their own transfer and send an event for every
        // report, without the throttling applied to assets.
        _bytePercent = static_cast<float>(downloaded * 100 / total);
        sendUpdateEvent(PROGRESS, customId);
        return;
    }
    // Downloads run side by side and each reports its own running count, so the sum is rebuilt
    // each time. With counts of 100 and 50, a report of 150 for the first gives 200.
    _downloadedBytes = 0;
    const bool first = _bytesPerAsset.find(customId) == _bytesPerAsset.end();
    for (auto& entry : _bytesPerAsset) {
        if (entry.first == customId) entry.second = downloaded;
        _downloadedBytes += entry.second;
    }
    if (first) {
        if (_stagingManifest != nullptr) _stagingManifest->markAssetState(customId, DOWNLOADING);
        // The first report may be the only one (a transfer that stalls after
        // one burst): its bytes count now.
        _bytesPerAsset.emplace(customId, downloaded);
        _downloadedBytes += downloaded;
        // An asset with no declared size adds the total reported by the downloader. Once sizes are
        // known for all files the percentage has a fixed base.
        if (_pendingUnits[customId].size == 0) {
            _totalBytes += total;
            ++_sizesKnown;
            if (_sizesKnown == _totalFiles) _sizesComplete = 1;
        }
    }
    // Held back until all sizes are known; against a total that still grows, the percentage would
    // jump backwards.
    if (_sizesComplete && _state == ASSETS_DOWNLOADING) {
        const float percent = static_cast<float>(_downloadedBytes * 100 / _totalBytes);
        // One event per whole percent: going from 41.2 to 41.9 is silent, and reaching 42.0 sends
        // one.
        if (wholePercent(percent) != wholePercent(_bytePercent)) {
            _bytePercent = percent;
            sendUpdateEvent(PROGRESS, customId);
        }
    }
}

void AssetsManagerEx::handleDownloadSuccess(const std::string& /*srcUrl*/, const std::string& storagePath,
                                            const std::string& customId) {
    if (customId == VERSION_TASK_ID) {
        _state = VERSION_FETCHED;
        readFetchedVersion();
        return;
    }
    if (customId == MANIFEST_TASK_ID) {
        _state = MANIFEST_FETCHED;
        readFetchedManifest();
        return;
    }
    const ManifestAsset* found = nullptr;
    if (_remoteManifest != nullptr) {
        auto it = _remoteManifest->getAssets().find(customId);
        if (it != _remoteManifest->getAssets().end()) found = &it->second;
    }
    // With no manifest entry there is nothing to hand to the verify callback and no compressed
    // flag to read, so the file counts as done.
    if (found == nullptr) {
        recordAssetSuccess(customId);
        return;
    }
    // A copy, because the verify callback is outside code that may change the manifests, and a
    // pointer into the map would not survive that.
    const ManifestAsset asset = *found;
    // Runs before unpacking, so for a compressed asset the callback sees the archive itself. A
    // false result takes the same path as a failed download, with zero error codes.
    if (_verifyCallback && !_verifyCallback(storagePath, asset)) {
        recordAssetFailure(customId, "Asset file verification failed after downloaded", 0, 0);
        return;
    }
    if (asset.compressed) {
        decompressDownloadedZip(customId, storagePath, asset.size);
    } else {
        recordAssetSuccess(customId);
    }
}

void AssetsManagerEx::handleDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                          const std::string& errorStr) {
    if (task.identifier == VERSION_TASK_ID) {
        // Losing the version file is not fatal: the full manifest carries the version too, so the
        // run goes on without an event.
        _state = MANIFEST_PENDING;
        fetchManifestFile();
    } else if (task.identifier == MANIFEST_TASK_ID) {
        sendUpdateEvent(MANIFEST_DOWNLOAD_ERROR, task.identifier, errorStr, errorCode, errorCodeInternal);
        // From this state update() fetches the manifest again, as the remote one is not loaded,
        // while checkUpdate() starts over with the version file.
        _state = INCOMPLETE;
    } else {
        recordAssetFailure(task.identifier, errorStr, errorCode, errorCodeInternal);
    }
}

// Events

void AssetsManagerEx::sendUpdateEvent(int code, const std::string& assetId, const std::string& message, int curleCode,
                                      int curlmCode) {
    switch (code) {
        case PROGRESS:
        case ASSET_DONE: break;
        case NEW_VERSION:
            if (_pendingRequest == CHECK_REQUEST) _pendingRequest = NO_REQUEST;
            break;
        default: _pendingRequest = NO_REQUEST; break;
    }
    // Placed after the request handling, so requests end correctly even when no callback is set.
    // Because the request is cleared first, a callback may start the next one right away.
    if (!_eventCallback) return;
    auto* event =
        new (std::nothrow) EventAssetsManagerEx(_eventTag, this, code, assetId, message, curleCode, curlmCode);
    if (event == nullptr) return;
    // A copy: the callback may replace the stored one while it runs.
    EventCallback callback = _eventCallback;
    callback(event);
    // The manager drops its reference after the call, so a callback that keeps the event must
    // retain it.
    event->release();
}

} // namespace extension
} // namespace engine
