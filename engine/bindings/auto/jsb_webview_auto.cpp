// The web view's script class, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
#include "engine/bindings/auto/jsb_webview_auto.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/foundation/Data.h"
#include "engine/widgets/WebView.h"

#include <string>
#include <vector>

using engine::WebView;

namespace {

// A script function as a web view callback: jsThis, the web view's script
// object, and jsFunc, both held as counted values and neither rooted (the
// setter attaches jsFunc to jsThis). The script object's finalizer empties
// the web view's callbacks, so none outlives the objects it calls.
struct ScriptCallback {
    se::Value jsThis;
    se::Value jsFunc;

    // The function's result; undefined when it threw.
    se::Value call(WebView* view, const std::string& url) const {
        se::Value result;
        se::Object* self = jsThis.isObject() ? jsThis.toObject() : nullptr;
        const bool called = jsb::callScriptFunction(
            jsFunc.toObject(), self,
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
bool scriptCallbackOf(se::State& s, const jsb::Site& site, ScriptCallback* callback, bool* isFunction) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        se::internal::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 1);
        return false;
    }
    *isFunction = args[0].isObject() && args[0].toObject()->isFunction();
    if (*isFunction) {
        callback->jsThis.setObject(s.thisObject());
        callback->jsFunc.setObject(args[0].toObject());
        s.thisObject()->attachObject(args[0].toObject());
    }
    return true;
}

template <typename Install>
bool setCallback(se::State& s, const jsb::Site& site, const Install& install) {
    WebView* view = jsb::nativeThis<WebView>(s);
    if (view == nullptr) {
        jsb::reportInvalidNative(site);
        return false;
    }
    ScriptCallback callback;
    bool isFunction = false;
    if (!scriptCallbackOf(s, site, &callback, &isFunction)) return false;
    install(view, isFunction, callback);
    return true;
}

bool setOnShouldStartLoading(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, [](WebView* view, bool isFunction, const ScriptCallback& callback) {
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
bool setNotification(se::State& s, const jsb::Site& site) {
    return setCallback(s, site, [](WebView* view, bool isFunction, const ScriptCallback& callback) {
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

JSB_ARG_CONVERTER(engine::Data, seval_to_Data)

JSB_MODULE_ROWS()
JSB_CLASS(webview, WebView, WebView, "WebView", void)

// Only "destroy" gives the script object's reference back while the process
// runs; collection leaves the web view (and its page) where it is.
static bool js_webview_WebView_finalize(se::State& s) {
    if (auto* view = static_cast<WebView*>(s.nativeThisObject())) {
        disarm(view);
        Orphans::adopt(view);
    }
    return true;
}

static bool js_webview_WebView_constructor(se::State& s) { return ::jsb::constructRef<WebView>(s); }
JSB_CUSTOM_CONSTRUCTOR(webview, WebView, js_webview_WebView_constructor, js_webview_WebView_finalize)

JSB_METHOD(webview, WebView, "loadURL", loadURL, &WebView::loadURL)
JSB_METHOD(webview, WebView, "loadFile", loadFile, &WebView::loadFile)
JSB_METHOD(webview, WebView, "loadHTMLString", loadHTMLString, jsb::withDefaults(&WebView::loadHTMLString, ""))
JSB_METHOD(webview, WebView, "loadData", loadData, &WebView::loadData)
JSB_METHOD(webview, WebView, "evaluateJS", evaluateJS, &WebView::evaluateJS)
JSB_METHOD(webview, WebView, "setJavascriptInterfaceScheme", setJavascriptInterfaceScheme,
           &WebView::setJavascriptInterfaceScheme)
JSB_METHOD(webview, WebView, "reload", reload, &WebView::reload)
JSB_METHOD(webview, WebView, "stopLoading", stopLoading, &WebView::stopLoading)
JSB_METHOD(webview, WebView, "goBack", goBack, &WebView::goBack)
JSB_METHOD(webview, WebView, "goForward", goForward, &WebView::goForward)
JSB_METHOD(webview, WebView, "canGoBack", canGoBack, &WebView::canGoBack)
JSB_METHOD(webview, WebView, "canGoForward", canGoForward, &WebView::canGoForward)
JSB_METHOD(webview, WebView, "setFrame", setFrame, &WebView::setFrame)
JSB_METHOD(webview, WebView, "setVisible", setVisible, &WebView::setVisible)
JSB_METHOD(webview, WebView, "setBounces", setBounces, &WebView::setBounces)
JSB_METHOD(webview, WebView, "setScalesPageToFit", setScalesPageToFit, &WebView::setScalesPageToFit)
JSB_METHOD(webview, WebView, "setBackgroundTransparent", setBackgroundTransparent, &WebView::setBackgroundTransparent)
JSB_CUSTOM(webview, WebView, "setOnShouldStartLoading", setOnShouldStartLoading, setOnShouldStartLoading)
JSB_CUSTOM(webview, WebView, "setOnDidFinishLoading", setOnDidFinishLoading,
           setNotification<&WebView::setOnDidFinishLoading>)
JSB_CUSTOM(webview, WebView, "setOnDidFailLoading", setOnDidFailLoading, setNotification<&WebView::setOnDidFailLoading>)
JSB_CUSTOM(webview, WebView, "setOnJSCallback", setOnJSCallback, setNotification<&WebView::setOnJSCallback>)
// The getters copy the callback and hand the script nothing.
JSB_METHOD(webview, WebView, "getOnShouldStartLoading", getOnShouldStartLoading,
           [](WebView* view) { (void)view->getOnShouldStartLoading(); })
JSB_METHOD(webview, WebView, "getOnDidFinishLoading", getOnDidFinishLoading,
           [](WebView* view) { (void)view->getOnDidFinishLoading(); })
JSB_METHOD(webview, WebView, "getOnDidFailLoading", getOnDidFailLoading,
           [](WebView* view) { (void)view->getOnDidFailLoading(); })
JSB_METHOD(webview, WebView, "getOnJSCallback", getOnJSCallback, [](WebView* view) { (void)view->getOnJSCallback(); })

// "destroy": no count check and no report. The script object is unbound
// first, then its reference is given back, so nothing looks the freed address
// up; a second call (or a call on an object of another class) finds no web
// view and does nothing.
static bool js_webview_WebView_destroy(se::State& s) {
    WebView* view = jsb::nativeThis<WebView>(s);
    if (view == nullptr) return true;
    auto bound = se::NativePtrToObjectMap::find(view);
    if (bound != se::NativePtrToObjectMap::end()) {
        se::Object* obj = bound->second;
        obj->clearPrivateData();
        // The pointer map's reference.
        obj->decRef();
    }
    view->release();
    return true;
}
JSB_METHOD_BODY(webview, WebView, "destroy", js_webview_WebView_destroy)

JSB_STATIC(webview, WebView, "create", create, []() { return WebView::create(); })

bool register_all_webview(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
