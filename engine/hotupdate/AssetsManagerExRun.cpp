// The download run: units, downloads, verification, unpacking, installing.
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/FileUtils.h"
#include "engine/hotupdate/AssetsManagerEx.h"
#include "engine/network/Downloader.h"

#include <unzip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {
namespace extension {

namespace {

// The third of the asynchronous task pool's queues.
const int UNPACK_QUEUE = 2;
// An entry name and its terminating zero must both fit in here, so the longest name unpackZip
// accepts has 511 bytes.
const size_t ZIP_NAME_BUFFER = 512;
const size_t ZIP_COPY_BUFFER = 8192;

// For "a/b/c.zip" the result is "a/b", without the closing separator; a path with no separator
// comes back whole.
std::string parentDirectory(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Shared by the unpacking task and its completion. The first three fields are filled in before the
// job is queued; the task then sets `succeeded`, and the completion reads it to choose between
// success and failure.
struct UnpackJob {
    std::string customId;
    std::string zipPath;
    uint64_t maxUnpackedBytes = 0;
    bool succeeded = false;
};

// Copies the open entry to `target`, failing when it inflates past `limit`.
bool copyEntry(unzFile zip, const std::string& target, uint64_t limit) {
    FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) return false;
    std::vector<char> buffer(ZIP_COPY_BUFFER);
    bool ok = true;
    uint64_t copied = 0;
    for (;;) {
        // Minizip returns the number of bytes inflated, zero at the end of the entry and a
        // negative code on error.
        const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0) break;
        // Counted before the write, so a block that crosses the limit never reaches the disk. With
        // a limit of 10000, blocks of 8192 and 1808 bytes pass; one byte more makes 10001 and
        // fails.
        copied += static_cast<uint64_t>(read);
        if (copied > limit) {
            ok = false;
            break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(read), out) != static_cast<size_t>(read)) {
            ok = false;
            break;
        }
    }
    // fclose stands first so that the file is closed whatever `ok` holds. It also flushes what
    // stdio still buffers, so a write error may show up only here. A partial file stays on disk
    // after a failure.
    return std::fclose(out) == 0 && ok;
}

} // namespace

// The staging pointer may be an alias of the local or the remote manifest. It is released only
// when it stands for an object of its own; otherwise the release would pull the object from under
// the other pointer.
void AssetsManagerEx::dropStagingManifest() {
    if (_stagingManifest != nullptr && _stagingManifest != _localManifest && _stagingManifest != _remoteManifest)
        _stagingManifest->release();
    _stagingManifest = nullptr;
}

// Builds the list of units and moves to UPDATE_PREPARED, either by resuming the run recorded in
// the staging manifest or by diffing the local manifest against the remote one. With no difference
// it installs at once and the state ends as CURRENT, so callers must check the state afterwards.
void AssetsManagerEx::prepareUpdate() {
    if (_state != UPDATE_AVAILABLE) return;
    _unitsInError.clear();
    _pendingUnits.clear();
    _totalFiles = _filesLeft = _sizesKnown = _sizesComplete = 0;
    _nextSaveMark = _filePercent = _bytePercent = 0.0f;
    _resumingRun = false;
    _totalBytes = _downloadedBytes = 0.0;
    _bytesPerAsset.clear();

    if (_stagingManifest != nullptr && _stagingManifest->isLoaded() && _stagingManifest->isUpdating() &&
        _stagingManifest->hasSameVersion(_remoteManifest)) {
        // Put the record back in place of the remote manifest just downloaded.
        _stagingManifest->saveJson(_stagingManifestPath);
        // Only assets whose recorded state is neither succeeded nor unmarked come back, so files
        // completed in the earlier run are not fetched again.
        _stagingManifest->collectUnfinishedUnits(&_pendingUnits);
        _totalFiles = _filesLeft = static_cast<int>(_pendingUnits.size());
        _resumingRun = true;
        for (const auto& unit : _pendingUnits) {
            if (unit.second.size > 0) _totalBytes += unit.second.size;
        }
        _state = UPDATE_PREPARED;
        return;
    }
    if (_stagingManifest != nullptr) {
        // The staged files belong to another version or to a run that cannot be resumed. They go
        // before the new run starts, since finishUpdate installs whatever it finds in the staging
        // directory.
        _fileUtils->removeDirectory(_stagingPath);
        dropStagingManifest();
        _fileUtils->createDirectory(_stagingPath);
        _remoteManifest->saveJson(_stagingManifestPath);
    }
    // From here both pointers share one object: marking an asset in the staging manifest marks it
    // in the remote one too, and dropStagingManifest must not release it.
    _stagingManifest = _remoteManifest;

    const auto diff = _localManifest->diffAssets(_remoteManifest);
    if (diff.empty()) {
        finishUpdate();
        return;
    }
    const std::string& packageUrl = _remoteManifest->getPackageUrl();
    for (const auto& entry : diff) {
        // Nothing to download for these; finishUpdate removes their files once the new ones are in
        // place.
        if (entry.second.type == AssetDiffType::DELETED) continue;
        const ManifestAsset& asset = entry.second.asset;
        DownloadUnit unit;
        unit.customId = entry.first;
        unit.url = packageUrl + asset.path + "?md5=" + asset.md5;
        unit.storagePath = _stagingPath + asset.path;
        unit.size = asset.size;
        _pendingUnits.emplace(entry.first, unit);
        // The mark is what lets a later run find this asset, because collectUnfinishedUnits passes
        // over unmarked ones.
        _stagingManifest->markAssetState(entry.first, UNSTARTED);
        _totalBytes += asset.size;
    }
    // The flag has to be set before the save: prepareUpdate resumes from a staging manifest only
    // when it says it is updating.
    _stagingManifest->setUpdating(true);
    _stagingManifest->saveJson(_stagingManifestPath);
    _totalFiles = _filesLeft = static_cast<int>(_pendingUnits.size());
    _state = UPDATE_PREPARED;
}

void AssetsManagerEx::startAssetDownload() {
    if (_state == UPDATE_AVAILABLE) prepareUpdate();
    // Also catches the case where prepareUpdate found nothing to download and has already finished
    // the update.
    if (_state != UPDATE_PREPARED) return;
    // prepareUpdate has summed the sizes already, and queueAllUnits adds them again; without the
    // reset each known size would count twice.
    _totalBytes = 0;
    _state = ASSETS_DOWNLOADING;
    const char* start = _resumingRun ? "Resuming from previous unfinished update, %d files remains to be finished."
                                     : "Start to update %d files from remote package.";
    sendUpdateEvent(PROGRESS, "", StringUtils::format(start, _totalFiles));
    queueAllUnits();
}

void AssetsManagerEx::queueAllUnits() {
    _downloadQueue.clear();
    for (const auto& unit : _pendingUnits) {
        if (unit.second.size > 0) {
            _totalBytes += unit.second.size;
            ++_sizesKnown;
        }
        _downloadQueue.push_back(unit.first);
    }
    // The total is complete only if each unit declared a size above zero. With 5 files and 4 known
    // sizes the flag stays 0.
    if (_sizesKnown == _totalFiles) _sizesComplete = 1;
    startQueuedDownloads();
}

// The prefix test alone is not enough: the staging path followed by "a/../../x" begins correctly
// yet climbs out. The rest of the path must therefore also pass as a contained relative path.
bool AssetsManagerEx::insideStaging(const std::string& path) const {
    return path.compare(0, _stagingPath.size(), _stagingPath) == 0 &&
           isContainedRelativePath(path.substr(_stagingPath.size()));
}

// Fills the free download slots from the back of the queue. Both record methods call it again
// after giving up their slot, which keeps the run moving until no file is left.
void AssetsManagerEx::startQueuedDownloads() {
    if (_filesLeft == 0) {
        afterAllUnitsDone();
        return;
    }
    while (_runningTasks < _maxConcurrentTask && !_downloadQueue.empty()) {
        // Copied, because pop_back destroys the element that back() refers to.
        const std::string key = _downloadQueue.back();
        _downloadQueue.pop_back();
        ++_runningTasks;
        // Also a copy: a failure below can end the run and send events, and a listener that starts
        // downloadGivenUnits replaces the pending units.
        const DownloadUnit unit = _pendingUnits[key];
        if (!insideStaging(unit.storagePath)) {
            // This gives the slot back and calls startQueuedDownloads again from inside the loop.
            // The nested call may empty the queue, which the loop condition then sees.
            recordAssetFailure(
                key, "Asset path is not a relative path inside the storage directory: " + unit.storagePath, 0, 0);
            continue;
        }
        // The downloader does not create directories.
        _fileUtils->createDirectory(parentDirectory(unit.storagePath));
        _downloader->createDownloadFileTask(unit.url, unit.storagePath, unit.customId);
        if (_stagingManifest != nullptr) _stagingManifest->markAssetState(key, DOWNLOADING);
    }
    // Saves progress in steps rather than after each file. With 100 files the first success gives
    // 0.01 > 0, so the manifest is saved and the mark moves to 0.1; the next save waits until
    // progress passes about 10 percent.
    if (_stagingManifest != nullptr && _filePercent / 100 > _nextSaveMark) {
        _stagingManifest->saveJson(_stagingManifestPath);
        _nextSaveMark += 0.1;
    }
}

// Ends a unit well. The slot is freed and the queue restarted last, since that call may finish the
// whole update.
void AssetsManagerEx::recordAssetSuccess(const std::string& customId) {
    if (_stagingManifest != nullptr) _stagingManifest->markAssetState(customId, SUCCEEDED);
    _unitsInError.erase(customId);
    if (_pendingUnits.find(customId) != _pendingUnits.end()) {
        --_filesLeft;
        // With 4 files and 1 left this gives 3 * 100 / 4 = 75. Failed files count as handled as
        // well, because recordAssetFailure lowers the same counter.
        _filePercent = static_cast<float>(_totalFiles - _filesLeft) * 100.0f / static_cast<float>(_totalFiles);
        sendUpdateEvent(PROGRESS);
    }
    sendUpdateEvent(ASSET_DONE, customId);
    if (_runningTasks > 0) --_runningTasks;
    startQueuedDownloads();
}

// A failed unit still counts down the files left, otherwise the run would never end. It is kept
// for a retry, and its asset goes back to UNSTARTED so that a resumed run picks it up too.
void AssetsManagerEx::recordAssetFailure(const std::string& customId, const std::string& message, int curleCode,
                                         int curlmCode) {
    auto unit = _pendingUnits.find(customId);
    if (unit != _pendingUnits.end()) {
        --_filesLeft;
        _unitsInError.emplace(unit->second.customId, unit->second);
    }
    sendUpdateEvent(ASSET_ERROR, customId, message, curleCode, curlmCode);
    if (_stagingManifest != nullptr) _stagingManifest->markAssetState(customId, UNSTARTED);
    if (_runningTasks > 0) --_runningTasks;
    startQueuedDownloads();
}

uint64_t AssetsManagerEx::unpackedBytesBound(float declaredSize) {
    // Written as a negation so that NaN, like zero and negative sizes, falls back to the general
    // maximum.
    if (!(declaredSize > 0.0f)) return MAX_UNPACKED_BYTES;
    const double bound = static_cast<double>(declaredSize) * static_cast<double>(UNPACK_SIZE_FACTOR);
    // Compared as doubles before the cast, because converting a double beyond the range of
    // uint64_t is undefined.
    return bound >= static_cast<double>(MAX_UNPACKED_BYTES) ? MAX_UNPACKED_BYTES : static_cast<uint64_t>(bound);
}

// Unpacks on the task pool and reports back through recordAssetSuccess or recordAssetFailure, so
// the unit keeps its download slot until the completion has run.
void AssetsManagerEx::decompressDownloadedZip(const std::string& customId, const std::string& zipPath,
                                              float declaredSize) {
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    if (pool == nullptr) return;
    // Both closures own the job, so it goes with the last of them even when
    // the completion is dropped; the completion reaches only a live manager.
    auto job = std::make_shared<UnpackJob>();
    job->customId = customId;
    job->zipPath = zipPath;
    job->maxUnpackedBytes = unpackedBytesBound(declaredSize);
    AssetsManagerEx* self = this;
    pool->enqueue(
        UNPACK_QUEUE,
        [job, alive = _liveness.token(), self](void*) {
            // The manager may be gone by now, so `self` must not be touched before this test.
            if (!alive.alive()) return;
            if (job->succeeded) {
                self->recordAssetSuccess(job->customId);
                return;
            }
            const std::string message = "Unable to decompress file " + job->zipPath;
            self->_fileUtils->removeFile(job->zipPath);
            self->sendUpdateEvent(UNPACK_ERROR, "", message);
            self->recordAssetFailure(job->customId, message, 0, 0);
        },
        nullptr,
        [job]() {
            // The task uses the job and static or shared helpers only, never `self`, whose
            // lifetime is not checked here.
            if (unpackZip(job->zipPath, job->maxUnpackedBytes)) job->succeeded = true;
            FileUtils::getInstance()->removeFile(job->zipPath);
        });
}

// Extracts beside the archive and stops at the first bad entry; entries already written stay on
// disk. After the archive is opened, each way out has to close it.
bool AssetsManagerEx::unpackZip(const std::string& zipPath, uint64_t maxUnpackedBytes) {
    FileUtils* files = FileUtils::getInstance();
    const size_t slash = zipPath.find_last_of("/\\");
    if (slash == std::string::npos) return false;
    const std::string root = zipPath.substr(0, slash + 1);

    unzFile zip = unzOpen(files->getSuitableFOpen(zipPath).c_str());
    if (zip == nullptr) return false;
    unz_global_info global;
    if (unzGetGlobalInfo(zip, &global) != UNZ_OK) {
        unzClose(zip);
        return false;
    }
    auto fail = [zip]() {
        unzClose(zip);
        return false;
    };
    // What the entries may still write; each entry is held to its header's size.
    uint64_t left = maxUnpackedBytes;
    for (uLong i = 0; i < global.number_entry; ++i) {
        char name[ZIP_NAME_BUFFER];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) return fail();
        // A name that does not fit comes back cut and unterminated; one with
        // a zero inside would name another file than the archive says.
        if (info.size_filename >= sizeof(name) || std::strlen(name) != info.size_filename) return fail();
        const std::string entry(name);
        if (!isContainedRelativePath(entry)) return fail();
        const std::string fullPath = root + entry;
        // The containment check has refused empty names, so back() has a character to read.
        if (entry.back() == '/') {
            if (!files->createDirectory(fullPath.substr(0, fullPath.size() - 1))) return fail();
        } else {
            // The budget covers the archive as a whole. With 100 bytes allowed, an entry of 60
            // leaves 40, and a following entry of 50 is refused before its file is created.
            if (info.uncompressed_size > left) return fail();
            left -= info.uncompressed_size;
            const std::string parent = parentDirectory(fullPath);
            if (!files->isDirectoryExist(parent) && !files->createDirectory(parent)) return fail();
            if (unzOpenCurrentFile(zip) != UNZ_OK) return fail();
            if (!copyEntry(zip, files->getSuitableFOpen(fullPath), info.uncompressed_size)) {
                unzCloseCurrentFile(zip);
                return fail();
            }
            // Inflated data that does not match its header fails the check sum.
            if (unzCloseCurrentFile(zip) != UNZ_OK) return fail();
        }
        // Not called after the last entry, where minizip reports the end of the list as a code
        // other than UNZ_OK.
        if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) return fail();
    }
    unzClose(zip);
    return true;
}

// One failed unit is enough to hold back the installation; the staged files then stay for a retry.
void AssetsManagerEx::afterAllUnitsDone() {
    if (_stagingManifest != nullptr) _stagingManifest->saveJson(_stagingManifestPath);
    if (!_unitsInError.empty()) {
        _state = INCOMPLETE;
        sendUpdateEvent(UPDATE_INCOMPLETE);
    } else if (_state == ASSETS_DOWNLOADING) {
        finishUpdate();
    }
}

// Each success takes its unit out of the error list, so what remains after the retry is what still
// fails.
void AssetsManagerEx::downloadFailedAssets() { downloadGivenUnits(_unitsInError); }

void AssetsManagerEx::downloadGivenUnits(const DownloadUnits& units) {
    if (!_initialised) {
        sendUpdateEvent(NO_LOCAL_MANIFEST);
        return;
    }
    // A second run started now would wipe the counters and pending units of the one in progress.
    if (_state == ASSETS_DOWNLOADING || _localManifest == nullptr || !_localManifest->isLoaded() ||
        _remoteManifest == nullptr || !_remoteManifest->isLoaded())
        return;
    // A copy: the units may be unitsInError itself, which the run edits.
    const DownloadUnits given = units;
    // Set before the empty case below, because afterAllUnitsDone installs only in this state. An
    // empty list with no recorded errors thus goes straight to installation.
    _state = ASSETS_DOWNLOADING;
    _pendingUnits.clear();
    _bytesPerAsset.clear();
    _bytePercent = _filePercent = _nextSaveMark = 0.0f;
    _totalBytes = _downloadedBytes = 0.0;
    _sizesComplete = _sizesKnown = 0;
    _totalFiles = _filesLeft = static_cast<int>(given.size());
    if (given.empty()) {
        afterAllUnitsDone();
        return;
    }
    _pendingUnits = given;
    queueAllUnits();
}

// Moves the staged files over the stored ones, deletes what the new version dropped, then makes
// the remote manifest the local one. The diff needs both manifests, so it is taken before the old
// local one is released.
void AssetsManagerEx::finishUpdate() {
    if (_stagingManifest != nullptr) _stagingManifest->setUpdating(false);
    if (_fileUtils->isFileExist(_stagingManifestPath))
        _fileUtils->renameFile(_stagingPath, "project.manifest.temp", "project.manifest");
    auto diff = _localManifest->diffAssets(_remoteManifest);
    if (_fileUtils->isDirectoryExist(_stagingPath)) {
        std::vector<std::string> listed;
        _fileUtils->listFilesRecursively(_stagingPath, &listed);
        for (const std::string& path : listed) {
            const std::string relative = path.substr(_stagingPath.size());
            const std::string destination = _storagePath + relative;
            if (!relative.empty() && relative.back() == '/') {
                _fileUtils->createDirectory(destination);
            } else {
                if (_fileUtils->isFileExist(destination)) _fileUtils->removeFile(destination);
                _fileUtils->renameFile(path, destination);
            }
            // An installed path leaves the diff, so the deletion pass below cannot remove a file
            // that has just been moved in.
            diff.erase(relative);
        }
        for (const auto& entry : diff) {
            if (entry.second.type != AssetDiffType::DELETED) continue;
            const std::string& path = entry.second.asset.path;
            // The path comes from manifest text; one with ".." in it could delete a file outside
            // the storage directory.
            if (isContainedRelativePath(path)) _fileUtils->removeFile(_storagePath + path);
        }
    }
    // Cleared before the release below, which would leave it pointing at a dead object.
    if (_stagingManifest == _localManifest) _stagingManifest = nullptr;
    _localManifest->release();
    // Ownership passes from the remote pointer to the local one, which is why the former is nulled
    // and not released. The assets pointer has to follow, as it referred into the old manifest.
    _localManifest = _remoteManifest;
    _localManifest->setManifestRoot(_storagePath);
    _remoteManifest = nullptr;
    _localAssets = &_localManifest->getAssets();
    _localManifest->prependToFileSearchPaths();
    // Set before the event, so a listener that asks for the state sees the finished update.
    _state = CURRENT;
    sendUpdateEvent(UPDATE_DONE);
    _fileUtils->removeDirectory(_stagingPath);
}

} // namespace extension
} // namespace engine
