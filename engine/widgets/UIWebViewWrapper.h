#pragma once
// Owns the page of one web view, creates it on first need above the GL view,
// and turns the page's questions and notifications into calls of four
// function objects (the navigation rule lives here).

#include "engine/foundation/Ref.h"
#include "engine/widgets/WebPage.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {

class UIWebViewWrapper : public Ref, public WebPageDelegate {
public:
    using ShouldStartLoading = std::function<bool(const std::string& url)>;
    using UrlFunction = std::function<void(const std::string& url)>;

    // A new autoreleased wrapper without a page.
    static UIWebViewWrapper* webViewWrapper();
    ~UIWebViewWrapper() override;

    // The page, or null before it was needed.
    WebPage* uiWebView() const { return _uiWebView.get(); }
    const std::string& jsScheme() const { return _jsScheme; }

    ShouldStartLoading shouldStartLoading() const { return _shouldStartLoading; }
    void setShouldStartLoading(const ShouldStartLoading& fn) { _shouldStartLoading = fn; }
    UrlFunction didFinishLoading() const { return _didFinishLoading; }
    void setDidFinishLoading(const UrlFunction& fn) { _didFinishLoading = fn; }
    UrlFunction didFailLoading() const { return _didFailLoading; }
    void setDidFailLoading(const UrlFunction& fn) { _didFailLoading = fn; }
    UrlFunction onJsCallback() const { return _onJsCallback; }
    void setOnJsCallback(const UrlFunction& fn) { _onJsCallback = fn; }

    void setVisible(bool visible);
    void setBounces(bool bounces);
    void setFrame(float x, float y, float width, float height);
    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadUrl(const std::string& url);
    void loadFile(const std::string& path);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    void evaluateJS(const std::string& script);
    void setScalesPageToFit(bool /*scalesPageToFit*/) {}
    void setBackgroundTransparent(bool transparent);

    // The page's delegate calls.
    void decidePolicy(WebPage* page, const std::string& url,
                      const std::function<void(bool allow)>& decisionHandler) override;
    void didFinishNavigation(WebPage* page) override;
    void didFailProvisionalNavigation(WebPage* page, const std::string& failingURL, bool hasURL) override;
    void runAlertPanel(WebPage* page, const std::string& message,
                       const std::function<void()>& completionHandler) override;

    // The file URL of the game folder with the base path appended: the base
    // URL of HTML and data loads.
    static std::string bundleBaseURL(const std::string& basePath);

private:
    UIWebViewWrapper();
    void setupWebView();

    std::shared_ptr<WebPage> _uiWebView;
    std::string _jsScheme;
    bool _hasJsScheme = false;
    ShouldStartLoading _shouldStartLoading;
    UrlFunction _didFinishLoading;
    UrlFunction _didFailLoading;
    UrlFunction _onJsCallback;
};

} // namespace engine
