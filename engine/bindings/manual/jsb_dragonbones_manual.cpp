#include "engine/bindings/manual/jsb_dragonbones_manual.h"

#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/runtime/core/DragonBones.h"
#include "engine/middleware/Texture2D.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

using dragonBones::Armature;
using dragonBones::ArmatureData;
using dragonBones::BaseObject;
using dragonBones::DisplayType;
using dragonBones::DragonBonesData;
using dragonBones::EngineArmatureDisplay;
using dragonBones::EngineFactory;
using dragonBones::Slot;

namespace dragonbones_bindings {

namespace {

// A display's script function, dropped at the engine's clean-up: displays
// the runtime still holds then must not keep script objects of a gone
// engine.
struct HeldFunction {
    std::unique_ptr<jsb::AttachedFunction> fn;
};

struct HeldFunctions final : se::StartState::Piece {
    std::vector<std::weak_ptr<HeldFunction>> held;
    void releaseScriptValues() override {
        for (auto& entry : held) {
            if (auto alive = entry.lock()) alive->fn.reset();
        }
        held.clear();
    }
    void add(const std::shared_ptr<HeldFunction>& entry) {
        // Functions of displays gone since are forgotten as the list grows.
        if (held.size() >= 2 * kept) {
            held.erase(std::remove_if(held.begin(), held.end(), [](const auto& e) { return e.expired(); }), held.end());
            kept = std::max<size_t>(held.size(), 16);
        }
        held.push_back(entry);
    }
    size_t kept = 16;
};

} // namespace

std::function<void(dragonBones::EventObject*)> scriptEventFunction(void* display, const ScriptFunction& fn,
                                                                   const char* hiddenName) {
    se::Object* self = jsb::scriptObjectOf(display);
    auto* functions = se::StartState::piece<HeldFunctions>();
    if (fn.fn == nullptr || self == nullptr || functions == nullptr) return nullptr;
    auto held = std::make_shared<HeldFunction>();
    held->fn = std::make_unique<jsb::AttachedFunction>(self, fn.fn, hiddenName);
    functions->add(held);
    return [held](dragonBones::EventObject* event) {
        if (held->fn == nullptr) return;
        jsb::callScriptFunction(held->fn->function(), held->fn->owner(), [event](se::ValueArray* args) {
            se::Value arg;
            native_ptr_to_rooted_seval(event, &arg);
            args->push_back(arg);
        });
    };
}

bool constructCacheDisplay(se::State& s, const jsb::Site& site) {
    const auto& args = s.args();
    if (args.size() < 4) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                         static_cast<int>(args.size()), 4);
        return false;
    }
    std::string armatureName, armatureKey, atlasUUID;
    bool isShare = false;
    seval_to_std_string(args[0], &armatureName);
    seval_to_std_string(args[1], &armatureKey);
    seval_to_std_string(args[2], &atlasUUID);
    seval_to_boolean(args[3], &isShare);
    auto* display =
        new (std::nothrow) dragonBones::EngineArmatureCacheDisplay(armatureName, armatureKey, atlasUUID, isShare);
    if (display == nullptr) return false;
    s.thisObject()->setPrivateData(display);
    return true;
}

void destroyFactory() {
    if (EngineFactory::isInit()) jsb::unbindScriptObject(EngineFactory::getFactory());
    EngineFactory::destroyFactory();
}

void destroyCacheManager() {
    jsb::unbindScriptObject(dragonBones::ArmatureCacheMgr::getInstance());
    dragonBones::ArmatureCacheMgr::destroyInstance();
}

} // namespace dragonbones_bindings

namespace {

// Any bound native object, whatever its class: the armature only compares
// the address.
struct AnyNative {
    void* ptr = nullptr;
};

bool seval_to_AnyNative(const se::Value& v, AnyNative* out) { return seval_to_native_ptr(v, &out->ptr); }

// An object of the map's entries by name, each by rooted wrapping; entries
// with an empty name are left out.
template <typename T>
bool namedObjects(const std::map<std::string, T*>& entries, se::Value* out) {
    se::ScopedObjectRoot obj(se::Object::createPlainObject());
    se::Value value;
    for (const auto& entry : entries) {
        if (entry.first.empty()) continue;
        if (!native_ptr_to_rooted_seval(entry.second, &value)) return false;
        obj->setProperty(entry.first.c_str(), value);
    }
    out->setObject(obj.get());
    return true;
}

// An array of the runtime objects, each by rooted wrapping at its index.
template <typename T>
bool rootedArray(const std::vector<T*>& objects, se::Value* out) {
    return elements_to_seval(objects.size(), out, [&objects](uint32_t i, se::Value* element) {
        return native_ptr_to_rooted_seval(objects[i], element);
    });
}

void reportText(const jsb::Site& site, const char* text) {
    jsb::reportPrecondition(site.file, site.line, site.name, "%s", text);
}

// "getSlots" and "getBones": any count.
template <typename T, const std::vector<T*>& (Armature::*list)() const>
bool armatureObjects(se::State& s, const jsb::Site& site, const char* failure) {
    Armature* armature = jsb::selfOrReport<Armature>(s, site);
    if (armature == nullptr) return false;
    if (rootedArray((armature->*list)(), &s.rval())) return true;
    reportText(site, failure);
    return false;
}

bool getSlots(se::State& s, const jsb::Site& site) {
    return armatureObjects<Slot, &Armature::getSlots>(s, site, "Convert getSlots to se::Value failed!");
}

bool getBones(se::State& s, const jsb::Site& site) {
    return armatureObjects<dragonBones::Bone, &Armature::getBones>(s, site, "Convert getBones to se::Value failed!");
}

// Only a middleware texture or null: the runtime keeps the pointer untyped.
// The armature's script object holds the texture's (whose reference keeps
// the texture), so the pointer handed back later is still alive.
bool setReplacedTexture(se::State& s, const jsb::Site& site) {
    Armature* armature = jsb::selfOrReport<Armature>(s, site);
    if (armature == nullptr) return false;
    const auto& args = s.args();
    if (args.size() != 1) {
        jsb::Reports::wrongCount(s, site, 1);
        return false;
    }
    engine::middleware::Texture2D* texture = nullptr;
    if (!seval_to_native_ptr(args[0], &texture)) {
        jsb::reportNotConverted(site);
        return false;
    }
    jsb::setHiddenProperty(s.thisObject(), "__replacedTexture", texture != nullptr ? args[0] : se::Value::Null);
    armature->setReplacedTexture(texture);
    return true;
}

// The slot's display: the slot itself for its own images and meshes (its
// script object), a child armature's display, or null.
bool getSlotDisplay(se::State& s, const jsb::Site& site) {
    Slot* slot = jsb::selfOrReport<Slot>(s, site);
    if (slot == nullptr) return false;
    void* display = slot->getDisplay();
    if (display == static_cast<void*>(slot)) return native_ptr_to_rooted_seval(slot, &s.rval());
    EngineArmatureDisplay* child = nullptr;
    if (Armature* armature = slot->getChildArmature())
        child = dynamic_cast<EngineArmatureDisplay*>(armature->getProxy());
    if (native_ptr_to_seval(child, &s.rval())) return true;
    reportText(site, "Convert dragonBones::DBEngineSprite to se::Value failed!");
    return false;
}

// Shows `display` at the slot's current place: the slot's own display (an
// image or a mesh), a child armature (its armature or its display), or
// nothing for null. Anything else would be taken for a display it is not.
bool setSlotDisplay(se::State& s, const jsb::Site& site) {
    Slot* slot = jsb::selfOrReport<Slot>(s, site);
    if (slot == nullptr) return false;
    const auto& args = s.args();
    if (args.size() != 2) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                         static_cast<int>(args.size()), 2);
        return false;
    }
    void* display = nullptr;
    bool ok = seval_to_native_ptr(args[0], &display);
    int32_t type = 0;
    if (ok && display != nullptr) {
        se::Class* cls = args[0].toObject()->_getClass();
        if (cls == JSBClassRegistry::classOf<EngineArmatureDisplay>()) {
            display = static_cast<EngineArmatureDisplay*>(display)->getArmature();
            ok = display != nullptr;
        } else {
            ok = display == static_cast<void*>(slot) ||
                 se::internal::classMatches(cls, JSBClassRegistry::classOf<Armature>());
        }
    }
    if (!ok) {
        reportText(site, "Convert se::Value to dragonBones::DBEngineSprite failed!");
        return false;
    }
    if (!seval_to_int32(args[1], &type)) {
        reportText(site, "Convert se::Value to dragonBones::DisplayType failed!");
        return false;
    }
    const bool isArmature = display != nullptr && display != static_cast<void*>(slot);
    if (isArmature != (type == static_cast<int32_t>(DisplayType::Armature)) && display != nullptr) {
        reportText(site, "Convert se::Value to dragonBones::DisplayType failed!");
        return false;
    }
    if (slot->getDisplay() == display) return true;
    auto list = slot->getDisplayList();
    int index = slot->getDisplayIndex();
    if (index < 0) {
        if (!list.empty()) return true;
        index = 0;
    }
    if (list.size() <= static_cast<size_t>(index)) list.resize(static_cast<size_t>(index) + 1);
    list[static_cast<size_t>(index)] = Slot::DisplayPair(display, static_cast<DisplayType>(type));
    // A refused armature (one holding the slot) is reported by the runtime.
    if (!slot->setDisplayList(list)) return true;
    slot->setDisplayIndex(index);
    return true;
}

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

// Every runtime object back to its pool, the pools emptied, the factory
// destroyed; what is still alive then is reported as leaked.
void cleanupRuntime() {
    if (!EngineFactory::isInit()) return;
    BaseObject::setCheckInPool(false);
    EngineFactory* factory = EngineFactory::getFactory();
    factory->stopSchedule();
    print("Starting to cleanup dragonbones object, count: %d\n", static_cast<int>(BaseObject::getAllObjectsCount()));
    // No pool deletes anything until the factory (and the data it lists) is
    // gone: an object given back twice is pooled and alive the second time.
    BaseObject::setPoolsUnbounded(true);
    dragonBones::DragonBones::returnAllObjects(factory->getDragonBones());
    EngineFactory::destroyFactory();
    BaseObject::setPoolsUnbounded(false);
    BaseObject::clearPool(0);
    BaseObject::setCheckInPool(true);
    const std::vector<BaseObject*> left = BaseObject::getAllObjects();
    print("After cleanup, dragonbones object remained count: %d\n", static_cast<int>(left.size()));
    for (BaseObject* object : left) print("Leak dragonbones object: %s, %p\n", typeid(*object).name(), object);
    BaseObject::forgetAllObjects();
}

// Made at registration, destroyed at the very end of the engine start's
// clean-up, once its script objects are gone.
struct RuntimeCleanup final : se::StartState::Piece {
    ~RuntimeCleanup() override { cleanupRuntime(); }
};

} // namespace

JSB_ARG_CONVERTER(AnyNative, seval_to_AnyNative)

namespace jsb {
template <typename T>
struct ResultConverter<std::map<std::string, T*>> {
    static bool to(const std::map<std::string, T*>& v, se::Value* out) { return namedObjects(v, out); }
};
} // namespace jsb

using dragonBones::BaseFactory;
using dragonBones::TextureAtlasData;
using engine::middleware::Texture2D;

// The generated classes this file adds to, in the order they get their members.
JSB_MODULE_ROWS()
JSB_CLASS_ROWS(engine_dragonbones, Armature, dragonBones::Armature)
JSB_METHOD(engine_dragonbones, Armature, "getDisplay", getDisplay,
           [](Armature* a) { return dynamic_cast<EngineArmatureDisplay*>(a->getProxy()); })
JSB_CUSTOM(engine_dragonbones, Armature, "getSlots", getSlots, getSlots)
JSB_CUSTOM(engine_dragonbones, Armature, "getBones", getBones, getBones)
JSB_METHOD(engine_dragonbones, Armature, "getBoneByDisplay", getBoneByDisplay,
           [](Armature* a, AnyNative display) { return a->getBoneByDisplay(display.ptr); })
JSB_METHOD(engine_dragonbones, Armature, "getSlotByDisplay", getSlotByDisplay,
           [](Armature* a, AnyNative display) { return a->getSlotByDisplay(display.ptr); })
JSB_CUSTOM(engine_dragonbones, Armature, "setReplacedTexture", setReplacedTexture, setReplacedTexture)
JSB_METHOD(engine_dragonbones, Armature, "getReplacedTexture", getReplacedTexture,
           [](Armature* a) { return static_cast<Texture2D*>(a->getReplacedTexture()); })
JSB_CLASS_ROWS(engine_dragonbones, ArmatureData, dragonBones::ArmatureData)
JSB_GETTER(engine_dragonbones, ArmatureData, "animations", get_animations,
           [](ArmatureData* d) { return d->animations; })
JSB_GETTER(engine_dragonbones, ArmatureData, "bones", get_bones, [](ArmatureData* d) { return d->bones; })
JSB_GETTER(engine_dragonbones, ArmatureData, "skins", get_skins, [](ArmatureData* d) { return d->skins; })
JSB_GETTER(engine_dragonbones, ArmatureData, "slots", get_slots, [](ArmatureData* d) { return d->slots; })
JSB_CLASS_ROWS(engine_dragonbones, DragonBonesData, dragonBones::DragonBonesData)
JSB_GETTER(engine_dragonbones, DragonBonesData, "armatureNames", get_armatureNames,
           [](DragonBonesData* d) { return d->getArmatureNames(); })
JSB_CLASS_ROWS(engine_dragonbones, Slot, dragonBones::Slot)
JSB_PROPERTY(engine_dragonbones, Slot, "displayIndex", get_displayIndex, &Slot::getDisplayIndex, set_displayIndex,
             &Slot::setDisplayIndex)
JSB_CUSTOM(engine_dragonbones, Slot, "getDisplay", getDisplay, getSlotDisplay)
JSB_CUSTOM(engine_dragonbones, Slot, "setDisplay", setDisplay, setSlotDisplay)
JSB_CLASS_ROWS(engine_dragonbones, BaseFactory, dragonBones::BaseFactory)
JSB_METHOD(
    engine_dragonbones, BaseFactory, "parseTextureAtlasData", parseTextureAtlasData,
    jsb::withDefaults([](BaseFactory* f, std::string rawData, Texture2D* texture, std::string name,
                         float scale) { return f->parseTextureAtlasData(rawData.c_str(), texture, name, scale); },
                      std::string(), 1.0f))

bool register_all_dragonbones_manual(se::Object* obj) {
    se::Value holder;
    se::Object* ns = jsb::namespaceObject(obj, "dragonBones", &holder);
    jsb_this_module().installClasses(ns);
    // A runtime object back in its pool (or deleted) loses its script object,
    // and so do the members it handed out.
    BaseObject::setObjectRecycleOrDestroyCallback([](BaseObject* object, int) { jsb::releaseRuntimeObject(object); });
    BaseObject::setMemberRecycleOrDestroyCallback(
        [](void* member, BaseObject*, int) { jsb::releaseRuntimeObject(member); });
    se::StartState::piece<RuntimeCleanup>();
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
