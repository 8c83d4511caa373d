/*
 * Drives one web page laid over the GL view. Methods that need a page call setupWebView, which
 * creates it, makes this wrapper its delegate and attaches it to the overlays; the others do
 * nothing until a page exists. In the other direction the page asks decidePolicy before a
 * navigation and reports its end or failure, and the wrapper passes these on to the function
 * objects set by its user. Each of those calls holds a reference to the wrapper, as a callback may
 * let go of it.
 */
#include "engine/widgets/UIWebViewWrapper.h"

#include "engine/host/FileUtilsLinux.h"
#include "engine/platform/media/Presenter.h"

namespace engine {

namespace {
// Keeps the wrapper alive through a delegate call whose callback may drop
// the last reference to it.
class HeldDuringCall {
public:
    // Make it the first local of a method: it is then destroyed last, and its release may delete
    // the wrapper, so no member may be touched afterwards.
    explicit HeldDuringCall(Ref* ref) : _ref(ref) { _ref->retain(); }
    ~HeldDuringCall() { _ref->release(); }
    // A copy would release a reference it never took.
    HeldDuringCall(const HeldDuringCall&) = delete;
    HeldDuringCall& operator=(const HeldDuringCall&) = delete;

private:
    Ref* _ref;
};
} // namespace

// The caller must retain the result to keep it beyond the current autorelease pool.
UIWebViewWrapper* UIWebViewWrapper::webViewWrapper() {
    auto* wrapper = new UIWebViewWrapper();
    wrapper->autorelease();
    return wrapper;
}

// By default every navigation asked about is allowed and notifications are ignored. _onJsCallback
// starts empty, and the setters can empty the others, so each is tested before its call.
UIWebViewWrapper::UIWebViewWrapper()
    : _shouldStartLoading([](const std::string&) { return true; }), _didFinishLoading([](const std::string&) {}),
      _didFailLoading([](const std::string&) {}) {}

UIWebViewWrapper::~UIWebViewWrapper() {
    if (_uiWebView) {
        // The page is shared and may outlive this wrapper, so it must lose its pointer to the
        // delegate first.
        _uiWebView->setDelegate(nullptr);
        _uiWebView->removeFromSuperview();
        _uiWebView.reset();
    }
    _jsScheme.clear();
    _hasJsScheme = false;
}

void UIWebViewWrapper::setupWebView() {
    if (!_uiWebView) {
        _uiWebView = WebPage::create();
        _uiWebView->setDelegate(this);
    }
    // Tested on every call: a page created while there were no overlays is attached by a later
    // call.
    if (_uiWebView->superview() == nullptr) {
        if (auto overlays = platform::OverlayView::glViewOverlays()) overlays->addSubview(_uiWebView);
    }
}

void UIWebViewWrapper::setVisible(bool visible) {
    // Without a page the setting is dropped, not remembered for a page created later.
    if (_uiWebView) _uiWebView->setHidden(!visible);
}

void UIWebViewWrapper::setBounces(bool bounces) {
    if (_uiWebView) _uiWebView->setBounces(bounces);
}

void UIWebViewWrapper::setFrame(float x, float y, float width, float height) {
    setupWebView();
    const platform::OverlayRect& now = _uiWebView->frame();
    // Compared as the platform's double-precision rectangle.
    if (static_cast<double>(now.x) == static_cast<double>(x) && static_cast<double>(now.y) == static_cast<double>(y) &&
        static_cast<double>(now.width) == static_cast<double>(width) &&
        static_cast<double>(now.height) == static_cast<double>(height))
        return;
    _uiWebView->setFrame({x, y, width, height});
}

void UIWebViewWrapper::setJavascriptInterfaceScheme(const std::string& scheme) {
    _jsScheme = scheme;
    _hasJsScheme = true;
}

std::string UIWebViewWrapper::bundleBaseURL(const std::string& basePath) {
    // The game folder plays the application bundle's resource directory.
    std::string root = FileUtilsLinux::getMainBundlePath();
    // Exactly one slash joins the two parts: "/game" and "res/" give "/game/res/". An empty root
    // becomes "/".
    if (root.empty() || root.back() != '/') root += '/';
    return weburl::fileURLWithPath(root + basePath);
}

void UIWebViewWrapper::loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                                const std::string& baseURL) {
    // Unlike loadHTMLString, this does not create a page.
    if (_uiWebView) _uiWebView->loadData(data, mimeType, encoding, bundleBaseURL(baseURL));
}

void UIWebViewWrapper::loadHTMLString(const std::string& html, const std::string& baseURL) {
    setupWebView();
    _uiWebView->loadHTMLString(html, bundleBaseURL(baseURL));
}

void UIWebViewWrapper::loadUrl(const std::string& url) {
    setupWebView();
    _uiWebView->loadURL(url);
}

void UIWebViewWrapper::loadFile(const std::string& path) {
    // The page is created even when the path is empty.
    setupWebView();
    // An unresolved file (empty path) gives no URL: nothing starts.
    if (!path.empty()) _uiWebView->loadURL(weburl::fileURLWithPath(path));
}

void UIWebViewWrapper::stopLoading() {
    if (_uiWebView) _uiWebView->stopLoading();
}

void UIWebViewWrapper::reload() {
    if (_uiWebView) _uiWebView->reload();
}

void UIWebViewWrapper::goBack() {
    if (_uiWebView) _uiWebView->goBack();
}

void UIWebViewWrapper::goForward() {
    if (_uiWebView) _uiWebView->goForward();
}

bool UIWebViewWrapper::canGoBack() const { return _uiWebView && _uiWebView->canGoBack(); }

bool UIWebViewWrapper::canGoForward() const { return _uiWebView && _uiWebView->canGoForward(); }

void UIWebViewWrapper::evaluateJS(const std::string& script) {
    setupWebView();
    _uiWebView->evaluateJavaScript(script);
}

void UIWebViewWrapper::setBackgroundTransparent(bool transparent) {
    setupWebView();
    // Two settings move together: a transparent page is both not opaque and given a clear
    // background.
    _uiWebView->setOpaque(!transparent);
    _uiWebView->setClearBackground(transparent);
}

// Answers through decisionHandler once on each path, after the callback has returned.
void UIWebViewWrapper::decidePolicy(WebPage* /*page*/, const std::string& url,
                                    const std::function<void(bool allow)>& decisionHandler) {
    HeldDuringCall held(this);
    std::string decoded;
    const bool decodable = weburl::percentDecode(url, &decoded);
    if (_hasJsScheme && weburl::scheme(url) == _jsScheme && !weburl::scheme(url).empty()) {
        // Text that does not decode is passed as it stands.
        if (_onJsCallback) _onJsCallback(decodable ? decoded : url);
        decisionHandler(false);
        return;
    }
    if (_shouldStartLoading && decodable) {
        const bool allow = _shouldStartLoading(decoded);
        decisionHandler(allow);
        return;
    }
    // Reached when no question function is set or the URL does not decode.
    decisionHandler(true);
}

void UIWebViewWrapper::didFinishNavigation(WebPage* page) {
    HeldDuringCall held(this);
    if (_didFinishLoading) _didFinishLoading(page->url());
}

void UIWebViewWrapper::didFailProvisionalNavigation(WebPage* /*page*/, const std::string& failingURL, bool hasURL) {
    HeldDuringCall held(this);
    // A failure without a URL is not reported.
    if (_didFailLoading && hasURL) _didFailLoading(failingURL);
}

void UIWebViewWrapper::runAlertPanel(WebPage* /*page*/, const std::string& message,
                                     const std::function<void()>& completionHandler) {
    platform::AlertAction ok;
    ok.title = "Ok";
    ok.style = platform::AlertAction::Style::Cancel;
    // The page waits for this handler, so it runs either from the button or, if the alert is
    // refused, at once below.
    ok.handler = completionHandler;
    // Refused while another alert is shown: the page must not wait for ever.
    if (!platform::Presenter::present(platform::Presenter::Kind::Alert, message, "", {ok})) completionHandler();
}

} // namespace engine
