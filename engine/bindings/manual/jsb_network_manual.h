#pragma once

// The hand-written half of the script class "Downloader":
// "createDownloadFileTask", "setOnTaskError" and "setOnFileTaskSuccess", the
// bodies jsb_network_auto.cpp's rows bind, and the script downloaders of one
// engine start.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/network/Downloader.h"

#include <functional>
#include <memory>
#include <optional>

namespace jsb {

// A downloader made by a script constructor. Its native callbacks are set for
// life: success and error give back the root its task took even when the
// script set no function for them.
class ScriptDownloader : public engine::network::Downloader {
public:
    ScriptDownloader(const engine::network::DownloaderHints& hints, se::Object* owner);
    ~ScriptDownloader();

    // A script function kept for the downloader's script object; none
    // switches the event off.
    using Callback = std::optional<AttachedFunction>;

    se::Value owner;
    Callback onProgress;
    Callback onSuccess;
    Callback onError;

    // Records it as made by a script constructor (so the finalizer and the
    // clean-up delete it); the record of this engine start.
    static void adopt(ScriptDownloader* d);
    // True when it was recorded and is now deleted.
    static bool release(void* native);

private:
    // Calls `fn` (when set; a copy, as the call may replace the slot) with the
    // arguments `build` makes, with the script object as this; then gives back
    // one root if asked.
    void deliver(Callback fn, const std::function<void(se::ValueArray*)>& build, bool unroot);
};

// Keeps a script function given to a setter for the downloader's script
// object (in its hidden property `hiddenName` when scripts define no
// "jsb.registerNativeRef"); anything else switches the event off.
bool setDownloaderCallback(se::State& s, const Site& site, ScriptDownloader::Callback ScriptDownloader::*slot,
                           const char* hiddenName);
bool setOnTaskProgress(se::State& s, const Site& site);

} // namespace jsb

// The constructor (optional hints) and finalizer that jsb_network_auto.cpp's
// lifetime row binds.
bool js_network_Downloader_constructor(se::State& s, const jsb::Site& site);
bool js_network_Downloader_finalize(se::State& s);

bool register_all_network_manual(se::Object* obj);
