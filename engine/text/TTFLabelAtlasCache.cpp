#include "engine/text/TTFLabelAtlasCache.h"

#include "engine/host/FileUtils.h"

#include <cmath>

namespace engine {

namespace {
constexpr int32_t kAtlasSide = 1024;
} // namespace

TTFLabelAtals::TTFLabelAtals(const std::string& path, float size, bool sdf)
    : fontPath(path), fontSize(size), useSDF(sdf) {}

bool TTFLabelAtals::init() {
    auto ttf = std::make_shared<FontFreeType>(fontPath, fontSize);
    if (!ttf->loadFont()) return false;
    auto atlas = std::make_shared<FontAtlas>(static_cast<int32_t>(PixelMode::Alpha8), kAtlasSide, kAtlasSide, useSDF);
    if (!atlas->init()) return false;
    font = std::move(ttf);
    fontAtlas = std::move(atlas);
    return true;
}

TTFLabelAtlasCache::TTFLabelAtlasCache() { cache.max_load_factor(1.0f); }

TTFLabelAtlasCache* TTFLabelAtlasCache::getInstance() {
    // Never destroyed: bundles may outlive static destruction order.
    static TTFLabelAtlasCache* instance = new TTFLabelAtlasCache();
    return instance;
}

std::string TTFLabelAtlasCache::makeKey(int32_t size, bool useSDF, const std::string& fullPath) {
    return "s:" + std::to_string(size) + "/sdf:" + (useSDF ? "1" : "0") + "/p:" + fullPath;
}

std::shared_ptr<TTFLabelAtals> TTFLabelAtlasCache::load(const std::string& fontPath, float fontSize,
                                                        const LabelLayoutInfo* info) {
    // Checked as a float first: truncating a non-finite or huge size is undefined.
    if (!std::isfinite(fontSize) || fontSize < 1.0f || fontSize >= kMaxLabelAtlasFontSize + 1.0f) return nullptr;
    const int32_t size = static_cast<int32_t>(fontSize);
    const bool useSDF = info && (info->outlineSize > 0.0f || info->isBold());
    FileUtils* files = FileUtils::getInstance();
    const std::string key = makeKey(size, useSDF, files ? files->fullPathForFilename(fontPath) : fontPath);

    auto found = cache.find(key);
    if (found != cache.end()) {
        if (auto live = found->second.lock()) return live;
    }
    auto bundle = std::make_shared<TTFLabelAtals>(fontPath, static_cast<float>(size), useSDF);
    if (!bundle->init()) return nullptr;
    if (found == cache.end()) {
        // A new key: drop the entries whose bundles died, so the map does not
        // grow with every font and size ever used.
        for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
        cache.emplace(key, bundle);
    } else {
        found->second = bundle;
    }
    return bundle;
}

} // namespace engine
