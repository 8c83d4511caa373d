/*
 * Connects the web view that scripts hold to the platform wrapper. Calls go down from WebView
 * through its WebViewImpl to the UIWebViewWrapper, and page events come back through four
 * functions that WebViewImpl sets on the wrapper. WebView owns its WebViewImpl, which in turn
 * holds a reference to the wrapper from its constructor to its destructor. Script callbacks stay
 * in WebView and are looked up at each event, so they can be set or replaced at any time, even
 * while a page loads.
 */
#include "engine/widgets/WebView.h"

#include "engine/foundation/Data.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/host/FileUtils.h"
#include "engine/widgets/UIWebViewWrapper.h"
#include "engine/widgets/WebViewImpl.h"

#include <new>

namespace engine {

WebView* WebView::create() {
    auto* view = new (std::nothrow) WebView();
    // A caller that wants to keep the view must retain it before the autorelease pool drains.
    if (view != nullptr) view->autorelease();
    return view;
}

// The callback members are declared before _impl, so they are already constructed, and empty, when
// WebViewImpl receives this.
WebView::WebView() : _impl(new WebViewImpl(this)) {}

WebView::~WebView() {
    delete _impl;
    _impl = nullptr;
}

void WebView::setJavascriptInterfaceScheme(const std::string& scheme) {
    _impl->wrapper()->setJavascriptInterfaceScheme(scheme);
}

void WebView::loadData(const Data& data, const std::string& mimeType, const std::string& encoding,
                       const std::string& baseURL) {
    std::string bytes;
    // Empty data skips the copy and loads an empty document, so its pointer is not touched. The
    // copy goes by length, so zero bytes inside the data are kept.
    if (data.getSize() > 0)
        bytes.assign(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
    _impl->wrapper()->loadData(bytes, mimeType, encoding, baseURL);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    _impl->wrapper()->loadHTMLString(html, baseURL);
}

void WebView::loadURL(const std::string& url) { _impl->wrapper()->loadUrl(url); }

void WebView::loadFile(const std::string& fileName) {
    // The wrapper is given the resolved path, not the name the script passed.
    _impl->wrapper()->loadFile(FileUtils::getInstance()->fullPathForFilename(fileName));
}

void WebView::stopLoading() { _impl->wrapper()->stopLoading(); }
void WebView::reload() { _impl->wrapper()->reload(); }
bool WebView::canGoBack() { return _impl->wrapper()->canGoBack(); }
bool WebView::canGoForward() { return _impl->wrapper()->canGoForward(); }
void WebView::goBack() { _impl->wrapper()->goBack(); }
void WebView::goForward() { _impl->wrapper()->goForward(); }
void WebView::evaluateJS(const std::string& js) { _impl->wrapper()->evaluateJS(js); }
void WebView::setScalesPageToFit(bool scalesPageToFit) { _impl->wrapper()->setScalesPageToFit(scalesPageToFit); }
void WebView::setBounces(bool bounces) { _impl->wrapper()->setBounces(bounces); }
void WebView::setVisible(bool visible) { _impl->setVisible(visible); }
void WebView::setFrame(float x, float y, float width, float height) { _impl->setFrame(x, y, width, height); }
void WebView::setBackgroundTransparent(bool isTransparent) {
    _impl->wrapper()->setBackgroundTransparent(isTransparent);
}

WebViewImpl::WebViewImpl(WebView* webView) : _uiWebViewWrapper(UIWebViewWrapper::webViewWrapper()), _webView(webView) {
    // Paired with the release in the destructor; it keeps the wrapper alive as long as this object
    // uses it.
    _uiWebViewWrapper->retain();
    // Each call reads the web view's callback as it is then, and works on a
    // copy: the callback may replace itself or end the web view.
    _uiWebViewWrapper->setShouldStartLoading([this](const std::string& url) {
        WebView::ShouldStartLoading fn = _webView->_onShouldStartLoading;
        // With no callback set the answer is true, so navigations are allowed by default.
        return fn ? fn(_webView, url) : true;
    });
    _uiWebViewWrapper->setDidFinishLoading([this](const std::string& url) {
        WebView::UrlCallback fn = _webView->_onDidFinishLoading;
        if (fn) fn(_webView, url);
    });
    _uiWebViewWrapper->setDidFailLoading([this](const std::string& url) {
        WebView::UrlCallback fn = _webView->_onDidFailLoading;
        if (fn) fn(_webView, url);
    });
    _uiWebViewWrapper->setOnJsCallback([this](const std::string& url) {
        WebView::UrlCallback fn = _webView->_onJSCallback;
        if (fn) fn(_webView, url);
    });
}

WebViewImpl::~WebViewImpl() {
    _uiWebViewWrapper->release();
    _uiWebViewWrapper = nullptr;
}

void WebViewImpl::setVisible(bool visible) { _uiWebViewWrapper->setVisible(visible); }

// Turns GL-view pixels into the view's own units by dividing by the content scale: at scale 2, a
// width of 640 becomes 320. Position and size are divided alike, so the page stays over the same
// area. With no main view the scale is 1 and the numbers pass through unchanged.
void WebViewImpl::setFrame(float x, float y, float width, float height) {
    EngineEAGLView* view = EngineEAGLView::main();
    const double scale = view ? static_cast<double>(view->getContentScaleFactor()) : 1.0;
    _uiWebViewWrapper->setFrame(static_cast<float>(x / scale), static_cast<float>(y / scale),
                                static_cast<float>(width / scale), static_cast<float>(height / scale));
}

} // namespace engine
