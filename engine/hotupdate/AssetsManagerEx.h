/*
 * Offers a reference-counted updater and the event object it reports with. A host constructs the
 * manager with a manifest location and a storage folder, sets its callbacks, then calls
 * checkUpdate() or update(). Progress comes back through the protected handlers, which the
 * downloader's callbacks invoke and which move the state on. Outcomes reach the host as events
 * that hold a guarded pointer to the manager rather than a reference, so a kept event does not
 * extend its life.
 */
#pragma once
// Keeps downloadable assets up to date: compares the local manifest with a
// remote version file and manifest, downloads the changed assets into a
// staging directory (resumable across runs), unpacks zips on a worker,
// installs the files into storage and puts the new search paths in front.

#include "engine/foundation/Liveness.h"
#include "engine/foundation/Ref.h"
#include "engine/hotupdate/Manifest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FileUtils;

namespace network {
class Downloader;
class DownloadTask;
} // namespace network

namespace extension {

class AssetsManagerEx;

// Carries the code, asset id, message and error codes by value, while counters and percentages are
// looked up in the manager. The former stay readable after the manager is gone.
class EventAssetsManagerEx : public Ref {
public:
    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, int code,
                         const std::string& assetId = "", const std::string& message = "", int curleCode = 0,
                         int curlmCode = 0);
    ~EventAssetsManagerEx() override = default;

    int getEventCode() const { return _code; }
    const std::string& getAssetId() const { return _assetId; }
    const std::string& getMessage() const { return _message; }
    int getCURLECode() const { return _curleCode; }
    int getCURLMCode() const { return _curlmCode; }
    // Null once the manager is gone; the counters then answer 0.
    AssetsManagerEx* getAssetsManagerEx() const;
    double getDownloadedBytes() const;
    double getTotalBytes() const;
    int getDownloadedFiles() const;
    int getTotalFiles() const;
    float getPercent() const;
    float getPercentByFile() const;
    bool isResuming() const;

private:
    int _code;
    // Not retained. Reach it through getAssetsManagerEx(), which checks the token first.
    AssetsManagerEx* _manager;
    std::string _message;
    std::string _assetId;
    int _curleCode;
    int _curlmCode;
    // Ends with the manager, which the event does not keep alive.
    Liveness::Token _managerAlive;
};

class AssetsManagerEx : public Ref {
public:
    // The order is part of the logic: guards such as _state > VERSION_PENDING and _state >
    // NOT_CHECKED compare the numbers, so a new state must be placed where those tests still hold.
    enum UpdateState {
        UNINITIALISED = 0,
        NOT_CHECKED = 1,
        // A request is under way but the version file has not been asked for. From here up to
        // MANIFEST_FETCHED, each file goes through pending, downloading and fetched.
        VERSION_PENDING = 2,
        VERSION_DOWNLOADING = 3,
        VERSION_FETCHED = 4,
        MANIFEST_PENDING = 5,
        MANIFEST_DOWNLOADING = 6,
        MANIFEST_FETCHED = 7,
        UPDATE_AVAILABLE = 8,
        UPDATE_PREPARED = 9,
        ASSETS_DOWNLOADING = 10,
        UNPACKING = 11,
        CURRENT = 12,
        // Has the highest number although it is not a final state: update() and checkUpdate() both
        // leave it for another try.
        INCOMPLETE = 13
    };
    // The code also decides whether the pending request ends; sendUpdateEvent() treats any code
    // without a case of its own as ending it, so a new intermediate code needs one.
    enum UpdateEventCode {
        NO_LOCAL_MANIFEST = 0,
        MANIFEST_DOWNLOAD_ERROR = 1,
        MANIFEST_PARSE_ERROR = 2,
        NEW_VERSION = 3,
        ALREADY_CURRENT = 4,
        PROGRESS = 5,
        ASSET_DONE = 6,
        ASSET_ERROR = 7,
        UPDATE_DONE = 8,
        UPDATE_INCOMPLETE = 9,
        UNPACK_ERROR = 10
    };

    static const std::string VERSION_TASK_ID;
    static const std::string MANIFEST_TASK_ID;

    using VerifyCallback = std::function<bool(const std::string& path, ManifestAsset asset)>;
    using EventCallback = std::function<void(EventAssetsManagerEx* event)>;

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    // Use this form when a custom comparison must already apply to the manifests loaded during
    // construction; setVersionCompareHandle() comes too late for those.
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath, const VersionCompareHandle& handle);
    ~AssetsManagerEx() override;

    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);

    void checkUpdate();
    void update();
    void prepareUpdate();
    void downloadFailedAssets();
    bool loadLocalManifest(const std::string& manifestUrl);
    bool loadLocalManifest(Manifest* localManifest, const std::string& storagePath);
    bool loadRemoteManifest(Manifest* remoteManifest);

    int getState() const { return _state; }
    const std::string& getStoragePath() const { return _storagePath; }
    // Both getters lend the pointer without a reference. It can be null, and a later load may
    // release the object, so retain it to keep it.
    Manifest* getLocalManifest() const { return _localManifest; }
    Manifest* getRemoteManifest() const { return _remoteManifest; }
    int getMaxConcurrentTask() const { return _maxConcurrentTask; }
    // Changes the field only. The downloader took its own limit when the manager was constructed.
    void setMaxConcurrentTask(int max) { _maxConcurrentTask = max; }
    double getTotalBytes() const { return _totalBytes; }
    double getDownloadedBytes() const { return _downloadedBytes; }
    int getTotalFiles() const { return _totalFiles; }
    // Counts files no longer waiting, derived from the total so that the two cannot drift apart:
    // 10 in total with 4 left gives 6.
    int getDownloadedFiles() const { return _totalFiles - _filesLeft; }
    bool isResuming() const { return _resumingRun; }

    // Called once per downloaded asset listed in the remote manifest. Returning false records the
    // asset as failed. With no callback set, no check is made.
    void setVerifyCallback(const VerifyCallback& callback) { _verifyCallback = callback; }
    // There is one slot, so setting a callback replaces the previous one. Doing so from inside a
    // running callback is allowed, because the manager calls a copy.
    void setEventCallback(const EventCallback& callback) { _eventCallback = callback; }
    // Affects later comparisons only; a state already reached is not worked out again.
    void setVersionCompareHandle(const VersionCompareHandle& handle) { _versionCompareHandle = handle; }

    // What a zip may unpack to: the package's declared size times
    // UNPACK_SIZE_FACTOR, never more than MAX_UNPACKED_BYTES (the bound too
    // when no size is declared).
    static constexpr uint64_t UNPACK_SIZE_FACTOR = 100;
    // That is 1073741824 bytes. A declared size of 1000 allows 100000, while 20000000 times the
    // factor would pass the limit and is cut to it.
    static constexpr uint64_t MAX_UNPACKED_BYTES = uint64_t(1) << 30;
    static uint64_t unpackedBytesBound(float declaredSize);

    // Writes every entry of the zip beside it; false on the first failure,
    // when an entry inflates to more than its header says (or fails its
    // check sum) and when the entries would write more than maxUnpackedBytes.
    static bool unpackZip(const std::string& zipPath, uint64_t maxUnpackedBytes = MAX_UNPACKED_BYTES);

protected:
    // Virtual, and called through this by the downloader's callbacks, so a subclass can step in.
    // An override that does not call the base version stops the state machine at that step.
    virtual void handleDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                     const std::string& errorStr);
    virtual void handleDownloadProgress(double total, double downloaded, const std::string& url,
                                        const std::string& customId);
    virtual void handleDownloadSuccess(const std::string& srcUrl, const std::string& storagePath,
                                       const std::string& customId);

private:
    // One slot for both kinds of request, so a check and an update cannot be pending together.
    enum PendingRequest : uint8_t { NO_REQUEST = 0, CHECK_REQUEST = 1, UPDATE_REQUEST = 2 };

    void init(const std::string& manifestUrl, const std::string& storagePath);
    bool applyStoragePath(const std::string& path);
    void createWorkingManifests();
    void takeCachedManifest(Manifest* cached);
    bool beginRequest(uint8_t request);
    void becomeCurrent();
    void fetchVersionFile();
    void readFetchedVersion();
    void fetchManifestFile();
    void readFetchedManifest();
    void startAssetDownload();
    void queueAllUnits();
    void startQueuedDownloads();
    void recordAssetSuccess(const std::string& customId);
    void recordAssetFailure(const std::string& customId, const std::string& message, int curleCode, int curlmCode);
    void decompressDownloadedZip(const std::string& customId, const std::string& zipPath, float declaredSize);
    void afterAllUnitsDone();
    void downloadGivenUnits(const DownloadUnits& units);
    void finishUpdate();
    void sendUpdateEvent(int code, const std::string& assetId = "", const std::string& message = "", int curleCode = 0,
                         int curlmCode = 0);
    void releaseManifests();
    void dropStagingManifest();
    bool insideStaging(const std::string& path) const;

    // The event reads the private counters and takes its token from _liveness.
    friend class EventAssetsManagerEx;

    std::string _eventTag;
    // The shared instance, borrowed and not released here.
    FileUtils* _fileUtils = nullptr;
    int _state = UNINITIALISED;
    std::shared_ptr<network::Downloader> _downloader;
    // Points into the asset map of _localManifest, so it must be set again or cleared whenever
    // that manifest is replaced or released.
    const std::unordered_map<std::string, ManifestAsset>* _localAssets = nullptr;
    std::string _storagePath;
    std::string _stagingPath;
    std::string _versionFilePath;
    std::string _cachedManifestPath;
    std::string _stagingManifestPath;
    std::string _localManifestPath;
    // The manager holds a reference to each of these manifests. _stagingManifest may share an
    // object with one of the others, and then it has no reference of its own.
    Manifest* _localManifest = nullptr;
    Manifest* _stagingManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    uint8_t _pendingRequest = NO_REQUEST;
    DownloadUnits _pendingUnits;
    DownloadUnits _unitsInError;
    std::vector<std::string> _downloadQueue;
    bool _resumingRun = false;
    int _maxConcurrentTask = 32;
    int _runningTasks = 0;
    // The last percentage reported, from 0 to 100, kept to tell whether the whole part has
    // changed. Version and manifest transfers write it too.
    float _bytePercent = 0.0f;
    float _filePercent = 0.0f;
    // Used as a flag: becomes 1 when _sizesKnown reaches _totalFiles, which lets asset progress
    // events through.
    int _sizesComplete = 0;
    int _sizesKnown = 0;
    double _totalBytes = 0.0;
    double _downloadedBytes = 0.0;
    // Latest received count per asset. A missing key marks the first report for that asset, which
    // is when its state and size are recorded.
    std::unordered_map<std::string, double> _bytesPerAsset;
    int _totalFiles = 0;
    int _filesLeft = 0;
    float _nextSaveMark = 0.0f;
    VersionCompareHandle _versionCompareHandle;
    VerifyCallback _verifyCallback;
    EventCallback _eventCallback;
    // Separate from _state: it says that the working manifests exist, and requests are refused
    // without it whatever the state.
    bool _initialised = false;
    // False for an empty or root storage path: the manager then refuses to work.
    bool _storageUsable = false;
    // Events take their tokens from here. The tokens end with the manager, which turns an event's
    // pointer into null instead of leaving it dangling.
    Liveness _liveness;
};

} // namespace extension
} // namespace engine
