#pragma once
// The web view's platform side: holds the wrapper that owns the page and
// converts frames from GL-view pixels to points.

namespace engine {

class UIWebViewWrapper;
class WebView;

class WebViewImpl {
public:
    explicit WebViewImpl(WebView* webView);
    virtual ~WebViewImpl();
    WebViewImpl(const WebViewImpl&) = delete;
    WebViewImpl& operator=(const WebViewImpl&) = delete;

    virtual void setVisible(bool visible);
    virtual void setFrame(float x, float y, float width, float height);

    UIWebViewWrapper* wrapper() const { return _uiWebViewWrapper; }

private:
    UIWebViewWrapper* _uiWebViewWrapper;
    WebView* _webView;
};

} // namespace engine
