#pragma once

// The hand-written half of the script class "Downloader":
// "createDownloadFileTask", "setOnTaskError" and "setOnFileTaskSuccess", the
// bodies jsb_network_auto.cpp's rows bind, and the script downloaders of one
// engine start.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/network/Downloader.h"

#include <functional>
#include <memory>

namespace jsb {

// A downloader made by a script constructor. Its native callbacks are set for
// life: success and error give back the root its task took even when the
// script set no function for them.
class ScriptDownloader : public engine::network::Downloader {
public:
    ScriptDownloader(const engine::network::DownloaderHints& hints, se::Object* owner);
    ~ScriptDownloader();

    se::Value owner;
    se::Value onProgress;
    se::Value onSuccess;
    se::Value onError;

    // Records it as made by a script constructor (so the finalizer and the
    // clean-up delete it); the record of this engine start.
    static void adopt(ScriptDownloader* d);
    // True when it was recorded and is now deleted.
    static bool release(void* native);

private:
    // Calls `fn` (when it is a function) with the arguments `build` makes,
    // with the script object as this; then gives back one root if asked.
    void deliver(const se::Value& fn, const std::function<void(se::ValueArray*)>& build, bool unroot);
};

// Stores a script function given to a setter (anything else switches the
// event off) and attaches it to the downloader's script object.
bool setDownloaderCallback(se::State& s, const Site& site, se::Value ScriptDownloader::*slot);
bool setOnTaskProgress(se::State& s, const Site& site);

} // namespace jsb

// The constructor (optional hints) and finalizer that jsb_network_auto.cpp's
// lifetime row binds.
bool js_network_Downloader_constructor(se::State& s, const jsb::Site& site);
bool js_network_Downloader_finalize(se::State& s);

bool register_all_network_manual(se::Object* obj);
