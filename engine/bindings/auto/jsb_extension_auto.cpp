// The hot-update classes of the object `jsb`: the manager, its event and the
// manifest, with the three places where a script function becomes a native
// callback (events, verification, version comparison).
#include "engine/bindings/auto/jsb_extension_auto.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_extension.h"
#include "engine/hotupdate/AssetsManagerEx.h"

using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using engine::extension::Manifest;
using engine::extension::ManifestAsset;
using engine::extension::VersionCompareHandle;

JSB_RESULT_CONVERTER(std::vector<std::string>, std_vector_string_to_seval)

namespace {

// A script function called with the manager's script object as this. The
// function is attached to that object, so it lives as long as the object;
// neither is rooted here.
class ScriptCallback {
public:
    ScriptCallback(se::Object* thisObject, se::Object* function) : _this(thisObject), _function(function) {
        thisObject->attachObject(function);
    }

    // False when the call failed (its exception is cleared).
    bool call(const std::function<void(se::ValueArray*)>& build, se::Value* result) const {
        se::Object* self = _this.isObject() ? _this.toObject() : nullptr;
        return jsb::callScriptFunction(_function.toObject(), self, build, result);
    }

private:
    se::Value _this;
    se::Value _function;
};

bool isFunction(const se::Value& v) { return v.isObject() && v.toObject()->isFunction(); }

VersionCompareHandle makeCompareHandle(se::Object* thisObject, const se::Value& fn) {
    if (!isFunction(fn)) return nullptr;
    auto cb = std::make_shared<ScriptCallback>(thisObject, fn.toObject());
    return [cb](const std::string& versionA, const std::string& versionB) -> int {
        se::Value result;
        cb->call(
            [&](se::ValueArray* args) {
                args->emplace_back(versionA);
                args->emplace_back(versionB);
            },
            &result);
        if (result.isNumber()) return result.toInt32();
        if (result.isBoolean()) return result.toBoolean() ? 1 : 0;
        se::internal::reportPrecondition(__FILE__, __LINE__, "operator()",
                                         "lambda function : Error processing return value with type int");
        return 0;
    };
}

AssetsManagerEx::VerifyCallback makeVerifyCallback(se::Object* thisObject, const se::Value& fn) {
    if (!isFunction(fn)) return nullptr;
    auto cb = std::make_shared<ScriptCallback>(thisObject, fn.toObject());
    return [cb](const std::string& path, ManifestAsset asset) -> bool {
        se::Value result;
        cb->call(
            [&](se::ValueArray* args) {
                args->emplace_back(path);
                se::Value assetValue;
                ManifestAsset_to_seval(asset, &assetValue);
                args->push_back(assetValue);
            },
            &result);
        if (result.isNumber()) return result.toInt32() != 0;
        if (result.isBoolean()) return result.toBoolean();
        if (result.isString()) return !result.toString().empty();
        return result.isObject();
    };
}

AssetsManagerEx::EventCallback makeEventCallback(se::Object* thisObject, const se::Value& fn) {
    if (!isFunction(fn)) return nullptr;
    auto cb = std::make_shared<ScriptCallback>(thisObject, fn.toObject());
    return [cb](EventAssetsManagerEx* event) {
        cb->call(
            [&](se::ValueArray* args) {
                se::Value wrapped;
                native_ptr_to_seval(event, &wrapped);
                args->push_back(wrapped);
            },
            nullptr);
    };
}

} // namespace

JSB_MODULE_ROWS()
JSB_CLASS(extension, AssetsManagerEx, AssetsManagerEx, "AssetsManager", void)
JSB_CLASS(extension, EventAssetsManagerEx, EventAssetsManagerEx, "EventAssetsManager", void)
JSB_CLASS(extension, Manifest, Manifest, "Manifest", void)

// "AssetsManager"

static bool js_extension_AssetsManagerEx_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 2 && argc != 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d", argc);
        return false;
    }
    std::string manifestUrl, storagePath;
    seval_to_std_string(args[0], &manifestUrl);
    seval_to_std_string(args[1], &storagePath);
    AssetsManagerEx* manager =
        argc == 2 ? new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath)
                  : new (std::nothrow)
                        AssetsManagerEx(manifestUrl, storagePath, makeCompareHandle(s.thisObject(), args[2]));
    if (manager == nullptr) return false;
    s.thisObject()->setPrivateData(manager);
    return true;
}
JSB_REF_FINALIZER(extension, extension, AssetsManagerEx)
JSB_LIFETIME(extension, AssetsManagerEx, js_extension_AssetsManagerEx_constructor,
             js_extension_AssetsManagerEx_finalize)

JSB_METHOD(extension, AssetsManagerEx, "getDownloadedFiles", getDownloadedFiles, &AssetsManagerEx::getDownloadedFiles)
JSB_METHOD(extension, AssetsManagerEx, "getState", getState, &AssetsManagerEx::getState)
JSB_METHOD(extension, AssetsManagerEx, "getMaxConcurrentTask", getMaxConcurrentTask,
           &AssetsManagerEx::getMaxConcurrentTask)
JSB_METHOD(extension, AssetsManagerEx, "getTotalFiles", getTotalFiles, &AssetsManagerEx::getTotalFiles)
JSB_METHOD(extension, AssetsManagerEx, "loadRemoteManifest", loadRemoteManifest, &AssetsManagerEx::loadRemoteManifest)
JSB_METHOD(extension, AssetsManagerEx, "checkUpdate", checkUpdate, &AssetsManagerEx::checkUpdate)
JSB_METHOD(extension, AssetsManagerEx, "getTotalBytes", getTotalBytes, &AssetsManagerEx::getTotalBytes)

// The callback setters: a function is attached to this object and stored;
// anything else switches the callback off.
template <typename Make, typename Set>
static bool setCallback(se::State& s, const jsb::Site& site, Make make, Set set) {
    AssetsManagerEx* manager = jsb::nativeThis<AssetsManagerEx>(s);
    if (manager == nullptr) {
        jsb::reportInvalidNative(site);
        return false;
    }
    const int argc = static_cast<int>(s.args().size());
    if (argc != 1) {
        se::internal::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d", argc, 1);
        return false;
    }
    (manager->*set)(make(s.thisObject(), s.args()[0]));
    return true;
}

static bool setVerifyCallback(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, makeVerifyCallback, &AssetsManagerEx::setVerifyCallback);
}
JSB_CUSTOM(extension, AssetsManagerEx, "setVerifyCallback", setVerifyCallback, setVerifyCallback)
JSB_METHOD(extension, AssetsManagerEx, "getStoragePath", getStoragePath, &AssetsManagerEx::getStoragePath)
JSB_METHOD(extension, AssetsManagerEx, "update", update, &AssetsManagerEx::update)

static bool setEventCallback(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, makeEventCallback, &AssetsManagerEx::setEventCallback);
}
JSB_CUSTOM(extension, AssetsManagerEx, "setEventCallback", setEventCallback, setEventCallback)

static bool setVersionCompareHandle(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, makeCompareHandle, &AssetsManagerEx::setVersionCompareHandle);
}
JSB_CUSTOM(extension, AssetsManagerEx, "setVersionCompareHandle", setVersionCompareHandle, setVersionCompareHandle)
JSB_METHOD(extension, AssetsManagerEx, "setMaxConcurrentTask", setMaxConcurrentTask,
           &AssetsManagerEx::setMaxConcurrentTask)
JSB_METHOD(extension, AssetsManagerEx, "getDownloadedBytes", getDownloadedBytes, &AssetsManagerEx::getDownloadedBytes)
JSB_METHOD(extension, AssetsManagerEx, "getLocalManifest", getLocalManifest, &AssetsManagerEx::getLocalManifest)

static bool loadLocalManifest(se::State& s, const jsb::Site& site) {
    AssetsManagerEx* manager = jsb::nativeThis<AssetsManagerEx>(s);
    if (manager == nullptr) {
        jsb::reportInvalidNative(site);
        return false;
    }
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc == 2) {
        Manifest* manifest = nullptr;
        if (seval_to_native_ptr(args[0], &manifest) && (manifest != nullptr || args[0].isNullOrUndefined())) {
            std::string storagePath;
            seval_to_std_string(args[1], &storagePath);
            s.rval().setBoolean(manager->loadLocalManifest(manifest, storagePath));
            return true;
        }
    } else if (argc == 1) {
        std::string manifestUrl;
        seval_to_std_string(args[0], &manifestUrl);
        s.rval().setBoolean(manager->loadLocalManifest(manifestUrl));
        return true;
    }
    se::internal::reportError(site.file, site.line, "wrong number of arguments: %d", argc);
    return false;
}
JSB_CUSTOM(extension, AssetsManagerEx, "loadLocalManifest", loadLocalManifest, loadLocalManifest)
JSB_METHOD(extension, AssetsManagerEx, "getRemoteManifest", getRemoteManifest, &AssetsManagerEx::getRemoteManifest)
JSB_METHOD(extension, AssetsManagerEx, "prepareUpdate", prepareUpdate, &AssetsManagerEx::prepareUpdate)
JSB_METHOD(extension, AssetsManagerEx, "downloadFailedAssets", downloadFailedAssets,
           &AssetsManagerEx::downloadFailedAssets)
JSB_METHOD(extension, AssetsManagerEx, "isResuming", isResuming, &AssetsManagerEx::isResuming)

static bool js_extension_AssetsManagerEx_create(se::State& s) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", argc, 2);
        return false;
    }
    std::string manifestUrl, storagePath;
    seval_to_std_string(args[0], &manifestUrl);
    seval_to_std_string(args[1], &storagePath);
    AssetsManagerEx* manager = AssetsManagerEx::create(manifestUrl, storagePath);
    if (manager == nullptr) {
        s.rval().setNull();
        return true;
    }
    // The script object's reference; the pool drops create's own.
    return native_ptr_to_seval(manager, &s.rval());
}
JSB_STATIC_BODY(extension, AssetsManagerEx, "create", js_extension_AssetsManagerEx_create)

// "EventAssetsManager"

JSB_POSITIONAL_CONSTRUCTOR(extension, extension, EventAssetsManagerEx,
                           [](std::string eventName, AssetsManagerEx* manager, int32_t code) {
                               return new (std::nothrow) EventAssetsManagerEx(eventName, manager, code);
                           })
JSB_METHOD(extension, EventAssetsManagerEx, "getAssetsManagerEx", getAssetsManagerEx,
           &EventAssetsManagerEx::getAssetsManagerEx)
JSB_METHOD(extension, EventAssetsManagerEx, "getDownloadedFiles", getDownloadedFiles,
           &EventAssetsManagerEx::getDownloadedFiles)
JSB_METHOD(extension, EventAssetsManagerEx, "getTotalFiles", getTotalFiles, &EventAssetsManagerEx::getTotalFiles)
JSB_METHOD(extension, EventAssetsManagerEx, "getAssetId", getAssetId, &EventAssetsManagerEx::getAssetId)
JSB_METHOD(extension, EventAssetsManagerEx, "getTotalBytes", getTotalBytes, &EventAssetsManagerEx::getTotalBytes)
JSB_METHOD(extension, EventAssetsManagerEx, "getCURLECode", getCURLECode, &EventAssetsManagerEx::getCURLECode)
JSB_METHOD(extension, EventAssetsManagerEx, "getMessage", getMessage, &EventAssetsManagerEx::getMessage)
JSB_METHOD(extension, EventAssetsManagerEx, "getCURLMCode", getCURLMCode, &EventAssetsManagerEx::getCURLMCode)
JSB_METHOD(extension, EventAssetsManagerEx, "getDownloadedBytes", getDownloadedBytes,
           &EventAssetsManagerEx::getDownloadedBytes)
JSB_METHOD(extension, EventAssetsManagerEx, "getPercentByFile", getPercentByFile,
           &EventAssetsManagerEx::getPercentByFile)
JSB_METHOD(extension, EventAssetsManagerEx, "getEventCode", getEventCode, &EventAssetsManagerEx::getEventCode)
JSB_METHOD(extension, EventAssetsManagerEx, "getPercent", getPercent, &EventAssetsManagerEx::getPercent)
JSB_METHOD(extension, EventAssetsManagerEx, "isResuming", isResuming, &EventAssetsManagerEx::isResuming)

// "Manifest"

JSB_CONSTRUCTOR(
    extension, extension, Manifest, []() { return new (std::nothrow) Manifest(); },
    [](std::string manifestUrl) { return new (std::nothrow) Manifest(manifestUrl); },
    [](std::string content, std::string root) { return new (std::nothrow) Manifest(content, root); })
JSB_METHOD(extension, Manifest, "getManifestRoot", getManifestRoot, &Manifest::getManifestRoot)
JSB_METHOD(extension, Manifest, "setUpdating", setUpdating, &Manifest::setUpdating)
JSB_METHOD(extension, Manifest, "getManifestFileUrl", getManifestFileUrl, &Manifest::getManifestFileUrl)
JSB_METHOD(extension, Manifest, "isVersionLoaded", isVersionLoaded, &Manifest::isVersionLoaded)
JSB_METHOD(extension, Manifest, "parseFile", parseFile, &Manifest::parseFile)
JSB_METHOD(extension, Manifest, "isLoaded", isLoaded, &Manifest::isLoaded)
JSB_METHOD(extension, Manifest, "getPackageUrl", getPackageUrl, &Manifest::getPackageUrl)
JSB_METHOD(extension, Manifest, "isUpdating", isUpdating, &Manifest::isUpdating)
JSB_METHOD(extension, Manifest, "getVersion", getVersion, &Manifest::getVersion)
JSB_METHOD(extension, Manifest, "parseJSONString", parseJSONString, &Manifest::parseJSONString)
JSB_METHOD(extension, Manifest, "getVersionFileUrl", getVersionFileUrl, &Manifest::getVersionFileUrl)
JSB_METHOD(extension, Manifest, "getSearchPaths", getSearchPaths, &Manifest::getSearchPaths)

bool register_all_extension(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
