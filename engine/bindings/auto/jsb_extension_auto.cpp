// The hot-update classes of the object `jsb`: the manager, its event and the
// manifest. The bodies where a script function becomes a native callback
// (events, verification, version comparison) are in
// engine/bindings/manual/extension.
#include "engine/bindings/auto/jsb_extension_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/extension/jsb_extension_manual.h"
#include "engine/bindings/manual/jsb_conversions_extension.h"
#include "engine/hotupdate/AssetsManagerEx.h"

using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using engine::extension::Manifest;

// Exposes the native update manager, its event object and the manifest to scripts as three classes
// without script parents. Plain getters and commands go straight to native members, while the
// callback setters, `loadLocalManifest` and `create` are routed to hand-written functions that
// handle the script call themselves. A Manifest is built in one of three ways, chosen by the
// arguments: none, one string, or two strings. The converter named here turns a native list of
// strings into a script value for methods that return one. None of the rows is visible to scripts
// until register_all_extension installs them on the `jsb` object.
JSB_RESULT_CONVERTER(std::vector<std::string>, std_vector_string_to_seval)

JSB_MODULE_ROWS()
JSB_CLASS(extension, AssetsManagerEx, AssetsManagerEx, "AssetsManager", void)
JSB_CLASS(extension, EventAssetsManagerEx, EventAssetsManagerEx, "EventAssetsManager", void)
JSB_CLASS(extension, Manifest, Manifest, "Manifest", void)

// "AssetsManager"

JSB_PINNED_SITE(js_extension_AssetsManagerEx_constructor, __FILE__, __LINE__)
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
JSB_CUSTOM(extension, AssetsManagerEx, "setVerifyCallback", setVerifyCallback, jsb::extension::setVerifyCallback)
JSB_METHOD(extension, AssetsManagerEx, "getStoragePath", getStoragePath, &AssetsManagerEx::getStoragePath)
JSB_METHOD(extension, AssetsManagerEx, "update", update, &AssetsManagerEx::update)

JSB_CUSTOM(extension, AssetsManagerEx, "setEventCallback", setEventCallback, jsb::extension::setEventCallback)

JSB_CUSTOM(extension, AssetsManagerEx, "setVersionCompareHandle", setVersionCompareHandle,
           jsb::extension::setVersionCompareHandle)
JSB_METHOD(extension, AssetsManagerEx, "setMaxConcurrentTask", setMaxConcurrentTask,
           &AssetsManagerEx::setMaxConcurrentTask)
JSB_METHOD(extension, AssetsManagerEx, "getDownloadedBytes", getDownloadedBytes, &AssetsManagerEx::getDownloadedBytes)
JSB_METHOD(extension, AssetsManagerEx, "getLocalManifest", getLocalManifest, &AssetsManagerEx::getLocalManifest)

JSB_CUSTOM(extension, AssetsManagerEx, "loadLocalManifest", loadLocalManifest, jsb::extension::loadLocalManifest)
JSB_METHOD(extension, AssetsManagerEx, "getRemoteManifest", getRemoteManifest, &AssetsManagerEx::getRemoteManifest)
JSB_METHOD(extension, AssetsManagerEx, "prepareUpdate", prepareUpdate, &AssetsManagerEx::prepareUpdate)
JSB_METHOD(extension, AssetsManagerEx, "downloadFailedAssets", downloadFailedAssets,
           &AssetsManagerEx::downloadFailedAssets)
JSB_METHOD(extension, AssetsManagerEx, "isResuming", isResuming, &AssetsManagerEx::isResuming)

JSB_CUSTOM_STATIC(extension, AssetsManagerEx, "create", create, jsb::extension::create)

// "EventAssetsManager"

JSB_POSITIONAL_CONSTRUCTOR(extension, extension, EventAssetsManagerEx,
                           [](std::string eventName, AssetsManagerEx* manager, int32_t code) {
                               // The nothrow form gives a null pointer when memory for the event
                               // itself runs out, where plain `new` would throw std::bad_alloc
                               // through the binding into the script engine. It covers that one
                               // allocation only, not what the constructor does afterwards. The
                               // manager pointer and the code are passed on exactly as converted:
                               // a script's code of 3 reaches the constructor as the int32_t 3,
                               // with no lookup or range check in between. The Manifest
                               // constructors below use the same form for the same reason.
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
    // Declared as a local of its own, not as a temporary inside the next statement, so that
    // whatever namespaceObject stores in it lives until this function returns. The object the
    // classes are installed on must stay valid for the whole of installClasses, so keep this
    // declaration ahead of that call and in the same scope.
    se::Value holder;
    // The argument is evaluated first, so the `jsb` object exists before any class is put on it.
    // An existing `jsb` is reused, not replaced. That matters because register_all_network
    // installs its Downloader class on an object of the same name: whichever of the two runs first
    // creates the object and the other adds to it, so neither depends on the other's order.
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    // Drops a script exception that is still pending after the installation, so that the next
    // script code or registration callback does not start with an error that is not its own. It
    // has to come after installClasses, since clearing earlier would leave anything raised during
    // the installation in place.
    se::ScriptEngine::getInstance()->clearException();
    // The result is fixed, because neither step above hands back a status that this function looks
    // at. Read true as "the steps were run", not as a check of each class.
    return true;
}
