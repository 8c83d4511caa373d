// Manifest text as a hot-update server may send it: nothing crashes, every
// search path stays below the manifest's folder, and a loaded manifest saved
// with its download states reads back the same.
#include "engine/hotupdate/Manifest.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using engine::extension::isContainedRelativePath;
using engine::extension::Manifest;

namespace {

// The folder is made on the first call and reused for each later input in the process. Its
// trailing slash lets file names be appended directly and makes the prefix check below end at a
// folder boundary, so a sibling such as "<dir>-x/" does not match.
const std::string& folder() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/manifest-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::string(made) + "/";
    }();
    return dir;
}

void check(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = folder();
    auto* m = new Manifest(std::string(reinterpret_cast<const char*>(data), size), dir);
    if (m->isLoaded()) {
        for (const std::string& path : m->getSearchPaths()) {
            check(path.compare(0, dir.size(), dir) == 0);
            const std::string below = path.substr(dir.size());
            // An empty remainder is the folder itself; anything longer must be a relative path
            // that stays inside it.
            check(below.empty() || isContainedRelativePath(below));
        }
        // The asset state and the updating flag are set before saveJson, because the reloaded copy
        // is compared with both. A manifest without assets skips the first, as begin() would have
        // no element to name.
        if (!m->getAssets().empty()) m->markAssetState(m->getAssets().begin()->first, 2);
        m->setUpdating(true);
        m->saveJson(dir + "project.manifest");
        auto* again = new Manifest(dir + "project.manifest");
        check(again->isLoaded() && again->isUpdating());
        check(again->getVersion() == m->getVersion() && again->getPackageUrl() == m->getPackageUrl());
        check(again->getSearchPaths() == m->getSearchPaths());
        check(again->getAssets().size() == m->getAssets().size() && m->diffAssets(again).empty());
        for (const auto& asset : m->getAssets())
            check(again->getAssets().at(asset.first).downloadState == asset.second.downloadState);
        again->release();
    }
    m->release();
    return 0;
}
