#pragma once
// The web view scripts hold: a page laid over the GL view, loaded from a URL,
// a game file, an HTML string or raw bytes, with four callbacks (may a
// navigation start, a page finished, a page failed before it arrived, the
// page called the game through the interface scheme).

#include "engine/foundation/Ref.h"

#include <functional>
#include <string>

namespace engine {

class Data;
class WebViewImpl;

class WebView : public Ref {
public:
    using ShouldStartLoading = std::function<bool(WebView* view, const std::string& url)>;
    using UrlCallback = std::function<void(WebView* view, const std::string& url)>;

    // Autoreleased; null when memory is exhausted.
    static WebView* create();
    WebView();
    ~WebView() override;

    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadData(const Data& data, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadURL(const std::string& url);
    // Resolved through the file layer's search paths.
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    bool canGoBack();
    bool canGoForward();
    void goBack();
    void goForward();
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scalesPageToFit);
    void setBounces(bool bounces);

    virtual void setVisible(bool visible);
    // In GL-view pixels.
    virtual void setFrame(float x, float y, float width, float height);
    virtual void setBackgroundTransparent(bool isTransparent);

    void setOnShouldStartLoading(const ShouldStartLoading& callback) { _onShouldStartLoading = callback; }
    void setOnDidFinishLoading(const UrlCallback& callback) { _onDidFinishLoading = callback; }
    void setOnDidFailLoading(const UrlCallback& callback) { _onDidFailLoading = callback; }
    void setOnJSCallback(const UrlCallback& callback) { _onJSCallback = callback; }
    ShouldStartLoading getOnShouldStartLoading() const { return _onShouldStartLoading; }
    UrlCallback getOnDidFinishLoading() const { return _onDidFinishLoading; }
    UrlCallback getOnDidFailLoading() const { return _onDidFailLoading; }
    UrlCallback getOnJSCallback() const { return _onJSCallback; }

    // The platform side (tests look at its page).
    WebViewImpl* impl() const { return _impl; }

private:
    friend class WebViewImpl;
    ShouldStartLoading _onShouldStartLoading;
    UrlCallback _onDidFinishLoading;
    UrlCallback _onDidFailLoading;
    UrlCallback _onJSCallback;
    WebViewImpl* _impl;
};

} // namespace engine
