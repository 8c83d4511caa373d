// The web view's script class, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
#include "engine/bindings/auto/jsb_webview_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/webview/jsb_webview_manual.h"
#include "engine/foundation/Data.h"
#include "engine/widgets/WebView.h"

using engine::WebView;

// Binds the native web view to script through a table of rows, each pairing a script name with a
// member function, a lambda or a hand-written function. The converter for engine::Data comes ahead
// of the rows, so that it is already in place where they turn script arguments into native ones.
// The custom constructor and "destroy" control how long the view lives, while the rows for
// callbacks go through hand-written setters. Nothing is visible to script until the function at
// the end installs the collected classes on the object `jsb`.
JSB_ARG_CONVERTER(engine::Data, seval_to_Data)

JSB_MODULE_ROWS()
JSB_CLASS(webview, WebView, WebView, "WebView", void)

// Only "destroy" gives the script object's reference back while the process
// runs; collection leaves the web view (and its page) where it is.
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
JSB_CUSTOM(webview, WebView, "setOnShouldStartLoading", setOnShouldStartLoading, jsb::webview::setOnShouldStartLoading)
JSB_CUSTOM(webview, WebView, "setOnDidFinishLoading", setOnDidFinishLoading, jsb::webview::setOnDidFinishLoading)
JSB_CUSTOM(webview, WebView, "setOnDidFailLoading", setOnDidFailLoading, jsb::webview::setOnDidFailLoading)
JSB_CUSTOM(webview, WebView, "setOnJSCallback", setOnJSCallback, jsb::webview::setOnJSCallback)
// The getters copy the callback and hand the script nothing.
JSB_METHOD(webview, WebView, "getOnShouldStartLoading", getOnShouldStartLoading,
           [](WebView* view) { (void)view->getOnShouldStartLoading(); })
JSB_METHOD(webview, WebView, "getOnDidFinishLoading", getOnDidFinishLoading,
           [](WebView* view) { (void)view->getOnDidFinishLoading(); })
JSB_METHOD(webview, WebView, "getOnDidFailLoading", getOnDidFailLoading,
           [](WebView* view) { (void)view->getOnDidFailLoading(); })
JSB_METHOD(webview, WebView, "getOnJSCallback", getOnJSCallback, [](WebView* view) { (void)view->getOnJSCallback(); })

// "destroy": no count check and no report; a second call does nothing.
JSB_METHOD_BODY(webview, WebView, "destroy", js_webview_WebView_destroy)

JSB_STATIC(webview, WebView, "create", create, []() { return WebView::create(); })

bool register_all_webview(se::Object* obj) {
    // Filled by namespaceObject and declared as a local of its own, so that what it holds lasts
    // until installClasses has returned; a temporary inside the call would tie the two lifetimes
    // together less visibly.
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    // Drops an exception left pending by the installation, so that it does not surface in whatever
    // script or registration runs next. It has to follow installClasses to cover it.
    se::ScriptEngine::getInstance()->clearException();
    // The result is true on every path, so a caller learns nothing from it about how the
    // installation went.
    return true;
}
