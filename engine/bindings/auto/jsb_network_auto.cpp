// The "Downloader" class of the object `jsb`: its class row, constructor,
// finalizer and progress setter.
#include "engine/bindings/auto/jsb_network_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_network.h"
#include "engine/bindings/manual/jsb_network_manual.h"

using engine::network::Downloader;
using engine::network::DownloaderHints;

JSB_MODULE_ROWS()
JSB_CLASS(network, Downloader, Downloader, "Downloader", void)

static bool js_network_Downloader_finalize(se::State& s) {
    jsb::ScriptDownloader::release(s.nativeThisObject());
    return true;
}

static bool js_network_Downloader_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    DownloaderHints hints;
    if (argc == 1 ? seval_to_DownloaderHints(args[0], &hints) : argc == 0) {
        auto* d = new jsb::ScriptDownloader(hints, s.thisObject());
        s.thisObject()->setPrivateData(d);
        jsb::ScriptDownloader::adopt(d);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d", argc);
    return false;
}
JSB_CUSTOM_CONSTRUCTOR(network, Downloader, js_network_Downloader_constructor, js_network_Downloader_finalize)

static bool setOnTaskProgress(se::State& s, const jsb::Site& site) {
    return jsb::setDownloaderCallback(s, site, &jsb::ScriptDownloader::onProgress);
}
JSB_CUSTOM(network, Downloader, "setOnTaskProgress", setOnTaskProgress, setOnTaskProgress)

bool register_all_network(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
