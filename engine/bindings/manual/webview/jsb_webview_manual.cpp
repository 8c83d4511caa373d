// The web view's hand-written bodies: script functions as its callbacks, its
// lifetime and "destroy".
#include "engine/bindings/manual/webview/jsb_webview_manual.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/widgets/WebView.h"

#include <optional>
#include <string>
#include <vector>

using engine::WebView;

namespace {

// A script function as a web view callback, kept for the web view's script
// object (see AttachedFunction), neither rooted. The script object's
// finalizer empties the web view's callbacks, so none outlives the objects it
// calls.
struct ScriptCallback {
    std::optional<jsb::AttachedFunction> fn;

    // The function's result; undefined when it threw.
    se::Value call(WebView* view, const std::string& url) const {
        se::Value result;
        const bool called = jsb::callScriptFunction(
            fn->function(), fn->owner(),
            [&](se::ValueArray* args) {
                args->resize(2);
                native_ptr_to_seval<WebView>(view, &(*args)[0]);
                std_string_to_seval(url, &(*args)[1]);
            },
            &result);
        if (!called) result.setUndefined();
        return result;
    }
};

// The callback a setter's argument makes: null for anything but a function.
// The function is held in the hidden property `hiddenName` when scripts
// define no "jsb.registerNativeRef".
bool scriptCallbackOf(se::State& s, const jsb::Site& site, const char* hiddenName, ScriptCallback* callback,
                      bool* isFunction) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                         static_cast<int>(args.size()), 1);
        return false;
    }
    *isFunction = args[0].isObject() && args[0].toObject()->isFunction();
    if (*isFunction) callback->fn.emplace(s.thisObject(), args[0].toObject(), hiddenName);
    return true;
}

template <typename Install>
bool setCallback(se::State& s, const jsb::Site& site, const char* hiddenName, const Install& install) {
    WebView* view = jsb::selfOrReport<WebView>(s, site);
    if (view == nullptr) return false;
    ScriptCallback callback;
    bool isFunction = false;
    if (!scriptCallbackOf(s, site, hiddenName, &callback, &isFunction)) return false;
    install(view, isFunction, callback);
    return true;
}

bool setOnShouldStartLoadingBody(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, "__onShouldStartLoading",
                       [](WebView* view, bool isFunction, const ScriptCallback& callback) {
                           if (!isFunction) {
                               view->setOnShouldStartLoading(nullptr);
                               return;
                           }
                           view->setOnShouldStartLoading([callback](WebView* v, const std::string& url) {
                               bool allow = false;
                               seval_to_boolean(callback.call(v, url), &allow);
                               return allow;
                           });
                       });
}

// The three notification setters differ only in the field they set.
template <void (WebView::*Set)(const WebView::UrlCallback&)>
bool setNotification(se::State& s, const jsb::Site& site, const char* hiddenName) {
    return setCallback(s, site, hiddenName, [](WebView* view, bool isFunction, const ScriptCallback& callback) {
        if (!isFunction) {
            (view->*Set)(nullptr);
            return;
        }
        (view->*Set)([callback](WebView* v, const std::string& url) { callback.call(v, url); });
    });
}

// Web views whose script object went without "destroy". They stay alive and
// on screen for the rest of the process, as they would with the script
// object's reference never given back; the process's end gives it back.
class Orphans {
public:
    static void adopt(WebView* view) { instance()._views.push_back(view); }

private:
    static Orphans& instance() {
        static Orphans orphans;
        return orphans;
    }
    ~Orphans() {
        for (WebView* view : _views) view->release();
    }
    std::vector<WebView*> _views;
};

// Callbacks must not outlive the script objects they call: a web view whose
// script object goes (collected, or the engine cleaned up) keeps its page
// but calls nothing, and allows every navigation.
void disarm(WebView* view) {
    view->setOnShouldStartLoading(nullptr);
    view->setOnDidFinishLoading(nullptr);
    view->setOnDidFailLoading(nullptr);
    view->setOnJSCallback(nullptr);
}

} // namespace

bool jsb::webview::setOnShouldStartLoading(se::State& s, const Site& site) {
    return setOnShouldStartLoadingBody(s, site);
}
bool jsb::webview::setOnDidFinishLoading(se::State& s, const Site& site) {
    return setNotification<&WebView::setOnDidFinishLoading>(s, site, "__onDidFinishLoading");
}
bool jsb::webview::setOnDidFailLoading(se::State& s, const Site& site) {
    return setNotification<&WebView::setOnDidFailLoading>(s, site, "__onDidFailLoading");
}
bool jsb::webview::setOnJSCallback(se::State& s, const Site& site) {
    return setNotification<&WebView::setOnJSCallback>(s, site, "__onJSCallback");
}

// Only "destroy" gives the script object's reference back while the process
// runs; collection leaves the web view (and its page) where it is.
bool js_webview_WebView_finalize(se::State& s) {
    if (auto* view = static_cast<WebView*>(s.nativeThisObject())) {
        disarm(view);
        Orphans::adopt(view);
    }
    return true;
}

bool js_webview_WebView_constructor(se::State& s) { return ::jsb::constructRef<WebView>(s); }
// "destroy": no count check and no report. The script object is unbound
// first, then its reference is given back, so nothing looks the freed address
// up; a second call (or a call on an object of another class) finds no web
// view and does nothing.
bool js_webview_WebView_destroy(se::State& s) {
    WebView* view = jsb::nativeThis<WebView>(s);
    if (view == nullptr) return true;
    // The pointer map's reference goes with the script object's native one.
    jsb::unbindScriptObject(view);
    view->release();
    return true;
}
