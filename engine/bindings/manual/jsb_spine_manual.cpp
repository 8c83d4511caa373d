/*
 * Gives scripts the calls that load, share and drop Spine skeleton data, and unbinds script
 * objects when the runtime frees what they wrap. A load goes from a table of named textures to an
 * atlas, from the atlas to an attachment loader, and from there to a skeleton reader; the result
 * is registered with the shared data manager under a uuid. The other calls find the data again by
 * that uuid alone, so a load has to come before them. Registration also installs the dispose
 * callback, which works apart from the loading path and follows an owner to the colours inside it.
 */
#include "engine/bindings/manual/jsb_spine_manual.h"

#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "engine/host/FileUtils.h"
#include "engine/middleware/Texture2D.h"
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "engine/spine/SkeletonRenderer.h"

#include <map>
#include <string>
#include <vector>

JSB_MODULE_ROWS()

using engine::middleware::Texture2D;

namespace {

// The textures of one initSkeletonData call by name, each retained while
// listed; the atlas pages take their own references.
class TextureTable {
public:
    TextureTable() = default;
    // A copy would hold the same pointers without references of its own, and both destructors
    // would release them.
    TextureTable(const TextureTable&) = delete;
    TextureTable& operator=(const TextureTable&) = delete;
    ~TextureTable() { clear(); }

    // Takes a non-null texture. The new reference is taken before the old one is released, so
    // putting a texture again under its own name is harmless: a count of 1 goes to 2 and back to 1
    // instead of touching 0.
    void put(const std::string& name, Texture2D* texture) {
        texture->retain();
        auto it = _textures.find(name);
        if (it != _textures.end()) {
            it->second->release();
            it->second = texture;
        } else {
            _textures.emplace(name, texture);
        }
    }
    // Adds no reference: the pointer is good only while the table lists the texture, and an
    // unknown name gives null.
    Texture2D* find(const char* name) const {
        auto it = _textures.find(name);
        return it != _textures.end() ? it->second : nullptr;
    }
    // The indices come in the order of the names, as the map sorts them. A texture listed under
    // two names appears twice.
    std::vector<int> indices() const {
        std::vector<int> out;
        for (const auto& entry : _textures) out.push_back(entry.second->getRealTextureIndex());
        return out;
    }
    void clear() {
        for (auto& entry : _textures) entry.second->release();
        _textures.clear();
    }

private:
    std::map<std::string, Texture2D*> _textures;
};

// One loader serves every atlas. Spine's atlas keeps the pointer and uses it again to unload its
// pages, so the loader has to outlive them all, which a function-local static does.
spine::EngineTextureLoader& textureLoader() {
    static spine::EngineTextureLoader loader;
    return loader;
}

// The table's textures by name, or false (and an empty table) when the
// argument is not an object of native textures.
bool readTextures(const se::Value& arg, TextureTable* table) {
    if (!arg.isObject()) return false;
    std::vector<std::string> keys;
    if (!arg.toObject()->getAllKeys(&keys)) return false;
    se::Value value;
    for (const std::string& key : keys) {
        Texture2D* texture = nullptr;
        // One bad entry fails the whole table. Entries already put are released here, so the
        // caller never works with half a set.
        if (!arg.toObject()->getProperty(key.c_str(), &value) || !value.isObject() ||
            !seval_to_native_ptr(value, &texture) || texture == nullptr) {
            table->clear();
            return false;
        }
        table->put(key, texture);
    }
    return true;
}

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
// For "hero.skel" and ".skel" the compare starts at 9 - 5 = 4. Case counts.
bool endsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The skeleton read from JSON text or from a binary file path; null when
// nothing could be read.
spine::SkeletonData* readSkeleton(const std::string& skeleton, spine::AttachmentLoader* loader, float scale) {
    // The ending alone tells a path from JSON text, since a JSON object ends in a brace. A path
    // with another ending would be parsed as JSON.
    if (endsWith(skeleton, ".skel") || endsWith(skeleton, ".bin")) {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        if (!files->isFileExist(skeleton)) return nullptr;
        const engine::Data bytes = files->getDataFromFile(files->fullPathForFilename(skeleton));
        if (bytes.isNull()) return nullptr;
        // The reader only borrows the loader, which must live on after it: the caller registers it
        // together with the data, or deletes it on failure.
        spine::SkeletonBinary reader(loader);
        reader.setScale(scale);
        return reader.readSkeletonData(bytes.getBytes(), static_cast<int>(bytes.getSize()));
    }
    spine::SkeletonJson reader(loader);
    reader.setScale(scale);
    return reader.readSkeletonData(skeleton.c_str(), skeleton.size());
}

// Returns true when the count is wrong, after reporting it at the caller's file and line, so a
// body can leave at once with false.
bool wrongCount(const se::State& s, size_t expected, const char* file, int line) {
    if (s.args().size() == expected) return false;
    jsb::reportError(file, line, "wrong number of arguments: %d, was expecting %d", static_cast<int>(s.args().size()),
                     static_cast<int>(expected));
    return true;
}

bool js_register_spine_initSkeletonData(se::State& s) {
    if (wrongCount(s, 5, __FILE__, __LINE__)) return false;
    const auto& args = s.args();
    std::string uuid;
    seval_to_std_string(args[0], &uuid);
    spine::SkeletonDataMgr* mgr = spine::SkeletonDataMgr::getInstance();
    // A known uuid is answered before the other arguments are looked at, so a second load shares
    // the registered data even if its text or scale differs.
    if (mgr->isRegistered(uuid)) return native_ptr_to_rooted_seval(mgr->acquireScriptData(uuid), &s.rval());

    std::string skeleton, atlasText;
    seval_to_std_string(args[1], &skeleton);
    seval_to_std_string(args[2], &atlasText);
    TextureTable textures;
    if (!readTextures(args[3], &textures)) {
        jsb::reportPrecondition(__FILE__, __LINE__, "js_register_spine_initSkeletonData", "%s",
                                "js_register_spine_initSkeletonData: Invalid textures!");
        return false;
    }
    float scale = 1.0f;
    if (!seval_to_float(args[4], &scale)) {
        jsb::reportPrecondition(__FILE__, __LINE__, "js_register_spine_initSkeletonData", "%s",
                                "js_register_spine_initSkeletonData: Invalid scale!");
        return false;
    }

    // The provider refers to the local table, so it may be set only while the atlas is built. The
    // constructor asks for the page textures, hence set before and cleared right after.
    spine::setTextureProvider([&textures](const char* name) { return textures.find(name); });
    auto* atlas = new spine::Atlas(atlasText.c_str(), static_cast<int>(atlasText.size()), "", &textureLoader(), true);
    spine::setTextureProvider(nullptr);
    // A malformed atlas registers nothing, as a malformed skeleton does.
    auto* loader = new spine::EngineAtlasAttachmentLoader(atlas);
    // The atlas error is checked first, so no skeleton is read against pages that failed to parse.
    spine::SkeletonData* data = atlas->getError().isEmpty() ? readSkeleton(skeleton, loader, scale) : nullptr;
    if (data == nullptr) {
        // The loader refers to the atlas and therefore goes first. The call still succeeds, with
        // no return value set, unlike the bad arguments above, which fail it.
        delete loader;
        delete atlas;
        return true;
    }
    // Data, atlas and loader pass to the manager together; nothing here frees them after this.
    mgr->registerData(uuid, data, atlas, loader, textures.indices());
    return native_ptr_to_rooted_seval(data, &s.rval());
}

bool js_register_spine_retainSkeletonData(se::State& s) {
    if (wrongCount(s, 1, __FILE__, __LINE__)) return false;
    std::string uuid;
    seval_to_std_string(s.args()[0], &uuid);
    spine::SkeletonDataMgr* mgr = spine::SkeletonDataMgr::getInstance();
    // An unknown uuid is no error: the script gets no value and can fall back to a full load.
    if (!mgr->isRegistered(uuid)) return true;
    return native_ptr_to_rooted_seval(mgr->acquireScriptData(uuid), &s.rval());
}

bool js_register_spine_disposeSkeletonData(se::State& s) {
    if (wrongCount(s, 1, __FILE__, __LINE__)) return false;
    std::string uuid;
    seval_to_std_string(s.args()[0], &uuid);
    spine::SkeletonDataMgr::getInstance()->releaseScriptData(uuid);
    return true;
}

bool js_register_spine_initSkeletonRenderer(se::State& s) {
    if (wrongCount(s, 2, __FILE__, __LINE__)) return false;
    const se::Value& arg = s.args()[0];
    spine::SkeletonRenderer* renderer = nullptr;
    // Null and undefined may pass and leave the renderer null, which is checked below. A number or
    // a string is reported and fails the call.
    if (!(arg.isObject() || arg.isNullOrUndefined()) || !seval_to_native_ptr(arg, &renderer)) {
        jsb::reportPrecondition(__FILE__, __LINE__, "js_register_spine_initSkeletonRenderer", "%s",
                                "js_register_spine_initSkeletonRenderer: Converting SpineRenderer failed!");
        return false;
    }
    std::string uuid;
    seval_to_std_string(s.args()[1], &uuid);
    // Without a renderer there is nothing to point at the data.
    if (renderer != nullptr && spine::SkeletonDataMgr::getInstance()->isRegistered(uuid)) renderer->initWithUUID(uuid);
    return true;
}
// The four functions of the "spine" namespace object, in their order there.
JSB_FUNCTION("spine", "initSkeletonRenderer", js_register_spine_initSkeletonRenderer)
JSB_FUNCTION("spine", "initSkeletonData", js_register_spine_initSkeletonData)
JSB_FUNCTION("spine", "retainSkeletonData", js_register_spine_retainSkeletonData)
JSB_FUNCTION("spine", "disposeSkeletonData", js_register_spine_disposeSkeletonData)

void disposeObject(void* native);

// Colours handed out are views into their owner: they go with it.
void disposeColoursOf(se::Object* owner, void* native) {
    // The class is compared exactly and decides which cast of the untyped pointer is valid.
    // Passing a colour back to disposeObject ends the recursion, as a colour's class matches none
    // of these branches.
    se::Class* cls = owner->_getClass();
    if (cls == nullptr) return;
    if (cls == JSBClassRegistry::classOf<spine::Slot>()) {
        auto* slot = static_cast<spine::Slot*>(native);
        disposeObject(&slot->getColor());
        disposeObject(&slot->getDarkColor());
    } else if (cls == JSBClassRegistry::classOf<spine::SlotData>()) {
        auto* data = static_cast<spine::SlotData*>(native);
        disposeObject(&data->getColor());
        disposeObject(&data->getDarkColor());
    } else if (cls == JSBClassRegistry::classOf<spine::RegionAttachment>()) {
        disposeObject(&static_cast<spine::RegionAttachment*>(native)->getColor());
    } else if (cls == JSBClassRegistry::classOf<spine::MeshAttachment>()) {
        disposeObject(&static_cast<spine::MeshAttachment*>(native)->getColor());
    } else if (cls == JSBClassRegistry::classOf<spine::Skeleton>()) {
        disposeObject(&static_cast<spine::Skeleton*>(native)->getColor());
    }
}

// The runtime is about to free `native`.
void disposeObject(void* native) { jsb::releaseRuntimeObject(native, &disposeColoursOf); }

} // namespace

bool register_all_spine_manual(se::Object* obj) {
    se::Value holder;
    se::Object* ns = jsb::namespaceObject(obj, "spine", &holder);
    jsb_this_module().defineFunctions("spine", ns);
    // From here on the runtime reports each object it is about to free, while its memory, and the
    // colours in it, can still be read.
    spine::setObjectDisposeCallback(&disposeObject);
    return true;
}
