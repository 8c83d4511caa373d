// The hand-written half of the script class "Downloader", and the record of
// the downloaders the scripts of one engine start made: the clean-up deletes
// those still alive, so no callback outlives the scripts it would call.
#include "engine/bindings/manual/jsb_network_manual.h"

#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_network.h"

#include <set>

using engine::network::Downloader;
using engine::network::DownloaderHints;
using engine::network::DownloadTask;

namespace jsb {

namespace {

// Holds the downloaders of one start by address. Membership means the object is still to be
// deleted, and whoever takes an entry out does the deleting.
class ScriptDownloaders final : public se::StartState::Piece {
public:
    std::set<ScriptDownloader*> made;

    void releaseScriptValues() override {
        // The set is moved out before anything is deleted, so a release during the loop finds no
        // entry and cannot delete a downloader twice. The clear is needed because a moved-from set
        // has no guaranteed content.
        const std::set<ScriptDownloader*> all = std::move(made);
        made.clear();
        // Their script objects go with the engine's own clean-up, which
        // runs no finalizer.
        for (ScriptDownloader* d : all) delete d;
    }
};

se::Value taskValue(const DownloadTask& task) {
    se::Value v;
    DownloadTask_to_seval(task, &v);
    return v;
}

} // namespace

// The native callbacks capture this and read the script slots at the time of each event, so a
// function set or removed later takes effect without touching them.
ScriptDownloader::ScriptDownloader(const engine::network::DownloaderHints& hints, se::Object* ownerObject)
    : Downloader(hints), owner(ownerObject) {
    // Progress can be reported many times for one task, so it leaves the root in place; the
    // success and error callbacks end the task and give it back.
    onTaskProgress = [this](const DownloadTask& task, int64_t received, int64_t total, int64_t expected) {
        deliver(
            onProgress,
            [&](se::ValueArray* args) {
                args->push_back(taskValue(task));
                // Byte counts go to the script as doubles, which are exact up to 2 to the power of
                // 53.
                args->emplace_back(static_cast<double>(received));
                args->emplace_back(static_cast<double>(total));
                args->emplace_back(static_cast<double>(expected));
            },
            false);
    };
    onFileTaskSuccess = [this](const DownloadTask& task) {
        // The builder captures by reference, which works because deliver runs it before returning
        // and never stores it.
        deliver(
            onSuccess, [&](se::ValueArray* args) { args->push_back(taskValue(task)); }, true);
    };
    onTaskError = [this](const DownloadTask& task, int code, int internal, const std::string& text) {
        deliver(
            onError,
            [&](se::ValueArray* args) {
                args->push_back(taskValue(task));
                args->emplace_back(static_cast<int32_t>(code));
                args->emplace_back(static_cast<int32_t>(internal));
                args->emplace_back(text);
            },
            true);
    };
}

ScriptDownloader::~ScriptDownloader() = default;

// Runs one event in a fixed order: check the engine and owner, hold the script object, call the
// function, then release the root.
void ScriptDownloader::deliver(Callback fn, const std::function<void(se::ValueArray*)>& build, bool unroot) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Without a valid engine there is no script to call and no root to give back, so the event is
    // dropped.
    if (!engine->isValid() || !owner.isObject()) return;
    // The root this task took keeps the object (and so this downloader)
    // alive through the call.
    const se::Value self = owner;
    // Clears an exception left by earlier script code before this call begins.
    engine->clearException();
    if (fn) {
        se::AutoHandleScope scope;
        se::ValueArray args;
        build(&args);
        // An exception thrown by the script function ends here: it does not reach the downloader,
        // and the root below is still released.
        if (!fn->function()->call(args, self.toObject())) engine->clearException();
    }
    // Must stay the last step. Once the root is gone the script object may be collected, and its
    // finalizer deletes this downloader, so no member may be used afterwards.
    if (unroot) self.toObject()->unroot();
}

// Must be called for each downloader a script constructs, as release refuses pointers that were
// not recorded.
void ScriptDownloader::adopt(ScriptDownloader* d) {
    if (auto* record = se::StartState::piece<ScriptDownloaders>()) record->made.insert(d);
}

bool ScriptDownloader::release(void* native) {
    auto* record = se::StartState::piece<ScriptDownloaders>();
    auto* d = static_cast<ScriptDownloader*>(native);
    // The pointer is only compared, not followed, until the record confirms it. One already
    // deleted by the clean-up is therefore left alone.
    if (record == nullptr || record->made.erase(d) == 0) return false;
    delete d;
    return true;
}

// The member pointer selects which event's slot is changed, so the three setters share one body.
bool setDownloaderCallback(se::State& s, const Site& site, ScriptDownloader::Callback ScriptDownloader::*slot,
                           const char* hiddenName) {
    // The cast down needs the object to have been made by the script constructor, which creates a
    // ScriptDownloader.
    auto* d = static_cast<ScriptDownloader*>(selfOrReport<Downloader>(s, site));
    if (d == nullptr) return false;
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 1) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d", argc, 1);
        return false;
    }
    // A non-function such as null is accepted and empties the slot, and the setter still reports
    // success.
    if (args[0].isObject() && args[0].toObject()->isFunction()) {
        (d->*slot).emplace(s.thisObject(), args[0].toObject(), hiddenName);
    } else {
        (d->*slot).reset();
    }
    return true;
}

// Each setter passes its own hidden property name, so keeping one callback does not replace
// another.
bool setOnTaskProgress(se::State& s, const Site& site) {
    return setDownloaderCallback(s, site, &ScriptDownloader::onProgress, "__onTaskProgress");
}

} // namespace jsb

bool js_network_Downloader_finalize(se::State& s) {
    // The result is ignored because the clean-up may have deleted the downloader first, which is
    // no error for a finalizer.
    jsb::ScriptDownloader::release(s.nativeThisObject());
    return true;
}

bool js_network_Downloader_constructor(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    DownloaderHints hints;
    // No argument means default hints, and one argument must convert to hints. A failed conversion
    // and any other count both end in the report below.
    if (argc == 1 ? seval_to_DownloaderHints(args[0], &hints) : argc == 0) {
        auto* d = new jsb::ScriptDownloader(hints, s.thisObject());
        // The private data is what the finalizer later receives as the native pointer, so it must
        // be the same address that adopt records.
        s.thisObject()->setPrivateData(d);
        jsb::ScriptDownloader::adopt(d);
        return true;
    }
    jsb::reportError(site.file, site.line, "wrong number of arguments: %d", argc);
    return false;
}

JSB_MODULE_ROWS()
JSB_CLASS_ROWS(network, Downloader, Downloader)

namespace {

bool createDownloadFileTask(se::State& s, const jsb::Site& site) {
    Downloader* d = jsb::selfOrReport<Downloader>(s, site);
    if (d == nullptr) return false;
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 2 && argc != 3) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d", argc, 3);
        return false;
    }
    std::string url, path, identifier;
    seval_to_std_string(args[0], &url);
    seval_to_std_string(args[1], &path);
    if (argc == 3) seval_to_std_string(args[2], &identifier);
    const std::shared_ptr<const DownloadTask> task = d->createDownloadFileTask(url, path, identifier);
    // A refused task has reported already and runs nothing: no root to take.
    if (!task) {
        // The script sees null rather than an exception, and can test the returned task for it.
        s.rval().setNull();
        return true;
    }
    DownloadTask_to_seval(*task, &s.rval());
    // One root per task, matched by the one unroot when that task succeeds or fails. With two
    // tasks running, the object stays alive until both have ended, even if the script has dropped
    // it.
    s.thisObject()->root();
    return true;
}

bool setOnTaskError(se::State& s, const jsb::Site& site) {
    return jsb::setDownloaderCallback(s, site, &jsb::ScriptDownloader::onError, "__onTaskError");
}

bool setOnFileTaskSuccess(se::State& s, const jsb::Site& site) {
    return jsb::setDownloaderCallback(s, site, &jsb::ScriptDownloader::onSuccess, "__onFileTaskSuccess");
}

} // namespace

JSB_CUSTOM(network, Downloader, "createDownloadFileTask", createDownloadFileTask, createDownloadFileTask)
JSB_CUSTOM(network, Downloader, "setOnTaskError", setOnTaskError, setOnTaskError)
JSB_CUSTOM(network, Downloader, "setOnFileTaskSuccess", setOnFileTaskSuccess, setOnFileTaskSuccess)

bool register_all_network_manual(se::Object* obj) {
    // Declared outside the call so that the namespace value lasts until the classes are installed
    // on it.
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    return true;
}
