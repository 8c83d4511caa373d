#pragma once
// The page engine behind the web view: an overlay view that keeps a history
// and loads file, http(s), HTML and data pages. Nothing is drawn and page
// scripts do not run; script text handed to the page is recorded and dropped.
// What a page does on its own (follow a link, call alert) comes from the
// events file through pageNumber().
//
// A navigation runs in steps on later turns of the main run loop, as a web
// engine's do: the delegate's decision first, then the load, then the finish
// or the provisional failure. A newer navigation or stopLoading drops the one
// in flight without a notification.

#include "engine/platform/media/OverlayView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class WebPage;

// What the page asks of its owner. The page never owns its delegate.
class WebPageDelegate {
public:
    virtual ~WebPageDelegate() = default;
    // Called before every navigation, whatever started it; the handler takes
    // true to allow it.
    virtual void decidePolicy(WebPage* page, const std::string& url,
                              const std::function<void(bool allow)>& decisionHandler) = 0;
    virtual void didFinishNavigation(WebPage* page) = 0;
    // A load that failed before the page started to arrive; hasURL false
    // when the failure carries no failing URL.
    virtual void didFailProvisionalNavigation(WebPage* page, const std::string& failingURL, bool hasURL) = 0;
    // The page's alert; it goes on once the completion handler is called.
    virtual void runAlertPanel(WebPage* page, const std::string& message,
                               const std::function<void()>& completionHandler) = 0;
};

class WebPage : public platform::OverlayView {
public:
    // A new page, numbered in creation order from 0 (see pageNumber).
    static std::shared_ptr<WebPage> create();
    ~WebPage() override;

    void setDelegate(WebPageDelegate* delegate) { _delegate = delegate; }
    WebPageDelegate* delegate() const { return _delegate; }

    // A request for the URL text; an empty or unparsable text starts nothing.
    void loadURL(const std::string& url);
    // The document replaces the page, which takes the base URL as its own.
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return _historyIndex > 0; }
    bool canGoForward() const { return _historyIndex + 1 < static_cast<long>(_history.size()); }
    // The committed page's URL as the page holds it; empty before any.
    const std::string& url() const { return _url; }
    const std::vector<std::string>& history() const { return _history; }
    // The document of the last HTML or data load (empty for other loads).
    const std::string& document() const { return _document; }
    const std::string& mimeType() const { return _mimeType; }

    void evaluateJavaScript(const std::string& script) { _evaluated.push_back(script); }
    const std::vector<std::string>& evaluatedScripts() const { return _evaluated; }

    void setFrame(const platform::OverlayRect& frame) override;
    // How many times the frame was set.
    int frameChanges() const { return _frameChanges; }
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool opaque) { _opaque = opaque; }
    bool hasClearBackground() const { return _clearBackground; }
    void setClearBackground(bool clear) { _clearBackground = clear; }
    bool bounces() const { return _bounces; }
    void setBounces(bool bounces) { _bounces = bounces; }

    // The page's own actions. While one of its alerts is open, later actions
    // wait for it to be answered.
    void followLink(const std::string& url);
    void callAlert(const std::string& message);
    bool isAlertOpen() const { return _alertOpen; }

    // Page number n in creation order; null when it is gone or never was.
    static std::shared_ptr<WebPage> pageNumber(size_t n);
    static size_t pagesCreated();
    // Numbering starts again at 0 (a new application in the same process).
    static void resetNumbering();

private:
    enum class Kind { Request, Document, Reload, BackForward };
    WebPage() = default;
    void navigate(Kind kind, const std::string& url, long historyTarget);
    void decide(uint64_t id, Kind kind, const std::string& url, long historyTarget);
    void load(uint64_t id, Kind kind, const std::string& url, long historyTarget);
    void commit(uint64_t id, Kind kind, const std::string& url, long historyTarget);
    void fail(uint64_t id, const std::string& url);
    bool current(uint64_t id) const { return id == _navigation; }
    void runAction(const std::function<void()>& action);
    void alertAnswered();
    // Runs fn on a later turn while the page lives.
    void later(const std::function<void(WebPage*)>& fn);

    WebPageDelegate* _delegate = nullptr;
    uint64_t _navigation = 0;
    std::string _url;
    std::vector<std::string> _history;
    long _historyIndex = -1;
    std::string _pendingDocument;
    std::string _pendingMimeType;
    std::string _document;
    std::string _mimeType;
    std::vector<std::string> _evaluated;
    int _frameChanges = 0;
    bool _opaque = true;
    bool _clearBackground = false;
    bool _bounces = true;
    bool _alertOpen = false;
    std::vector<std::function<void()>> _waitingActions;
};

// URL texts as the page engine reads them.
namespace weburl {
// Whether the text reads as a URL: not empty, only URL characters, every
// '%' followed by two hex digits.
bool isParsable(const std::string& url);
// The scheme without its colon; empty when the text has none.
std::string scheme(const std::string& url);
// The text with percent-encoding removed; false when the result is no UTF-8.
bool percentDecode(const std::string& text, std::string* decoded);
// "file://" and the absolute path, percent-encoded where a URL needs it.
std::string fileURLWithPath(const std::string& path);
} // namespace weburl

} // namespace engine
