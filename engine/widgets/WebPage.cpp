/*
 * Takes a navigation through navigate, decide and load to commit or fail, and reads the URL texts
 * these steps depend on. Each navigation takes a number from a counter, and each later step checks
 * that its number is still the latest, so a stop, a finish or a newer navigation silently ends
 * what is left of it. History, URL and document change only in commit, so a refused or failed
 * navigation leaves the present page as it was. The page's own actions take a separate path: they
 * queue while an alert is open and run in order once it is answered.
 */
#include "engine/widgets/WebPage.h"

#include "engine/foundation/StringUtils.h"
#include "engine/host/FileUtils.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/loop/RunLoop.h"

#include <cstring>

namespace engine {

namespace {
// Weak entries let a page die while its slot stays, so the other pages keep their numbers: with
// page 0 gone, page 1 is still number 1.
std::vector<std::weak_ptr<WebPage>>& numbered() {
    static std::vector<std::weak_ptr<WebPage>> pages;
    return pages;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || std::strchr("-._~", c) != nullptr; }

} // namespace

namespace weburl {

bool isParsable(const std::string& url) {
    if (url.empty()) return false;
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '%') {
            // Both digits must lie inside the text: for "%4", i + 2 is 2 and so is the size, so it
            // is refused before url[i + 2] is read.
            if (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0) return false;
            i += 2;
        } else if (!isUnreserved(c) && std::strchr(":/?#[]@!$&'()*+,;=", c) == nullptr) {
            return false;
        }
    }
    return true;
}

std::string scheme(const std::string& url) {
    if (url.empty() || !isAlpha(url[0])) return "";
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return url.substr(0, i);
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return "";
    }
    return "";
}

bool percentDecode(const std::string& text, std::string* decoded) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
        // "%2F" gives 2 * 16 + 15 = 47, the byte of '/'.
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    std::u32string codePoints;
    // The conversion only tests the bytes; the code points are dropped. "%C3%A9" passes as one
    // character, while "%C3" alone fails and leaves *decoded untouched.
    if (!StringUtils::UTF8ToUTF32(out, codePoints)) return false;
    *decoded = out;
    return true;
}

std::string fileURLWithPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    if (path.empty() || path[0] != '/') url += '/';
    for (char c : path) {
        if (isUnreserved(c) || std::strchr("/!$&'()*+,;=:@", c) != nullptr) {
            url += c;
        } else {
            // Unsigned, so that a byte above 127 still yields two indexes from 0 to 15: 0xC3 gives
            // 'C' and '3'.
            const auto b = static_cast<unsigned char>(c);
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 0xF];
        }
    }
    return url;
}

} // namespace weburl

std::shared_ptr<WebPage> WebPage::create() {
    // The steps of a navigation call shared_from_this, which needs a shared_ptr that already owns
    // the page.
    std::shared_ptr<WebPage> page(new WebPage());
    numbered().push_back(page);
    return page;
}

WebPage::~WebPage() = default;

std::shared_ptr<WebPage> WebPage::pageNumber(size_t n) {
    return n < numbered().size() ? numbered()[n].lock() : nullptr;
}

size_t WebPage::pagesCreated() { return numbered().size(); }

void WebPage::resetNumbering() { numbered().clear(); }

void WebPage::setFrame(const platform::OverlayRect& frame) {
    ++_frameChanges;
    OverlayView::setFrame(frame);
}

void WebPage::later(const std::function<void(WebPage*)>& fn) {
    std::weak_ptr<WebPage> weak = std::static_pointer_cast<WebPage>(shared_from_this());
    platform::RunLoop::main().performLater([weak, fn] {
        if (auto page = weak.lock()) fn(page.get());
    });
}

void WebPage::loadURL(const std::string& url) { navigate(Kind::Request, url, -1); }

void WebPage::loadHTMLString(const std::string& html, const std::string& baseURL) {
    loadData(html, "text/html", "UTF-8", baseURL);
}

void WebPage::loadData(const std::string& bytes, const std::string& mimeType, const std::string& /*encoding*/,
                       const std::string& baseURL) {
    // The bytes wait in the pending fields until commit, so the present document stays while the
    // delegate decides.
    _pendingDocument = bytes;
    _pendingMimeType = mimeType;
    navigate(Kind::Document, baseURL, -1);
}

// Steps still to come carry an older number and return at their check.
void WebPage::stopLoading() { ++_navigation; }

void WebPage::reload() {
    if (!_url.empty()) navigate(Kind::Reload, _url, _historyIndex);
}

// The index moves only in commit, so canGoBack keeps answering for the present page while this
// navigation is in flight.
void WebPage::goBack() {
    if (canGoBack()) navigate(Kind::BackForward, _history[_historyIndex - 1], _historyIndex - 1);
}

void WebPage::goForward() {
    if (canGoForward()) navigate(Kind::BackForward, _history[_historyIndex + 1], _historyIndex + 1);
}

// An unparsable text returns before the counter moves, so a navigation already in flight goes on.
// Only BackForward reads historyTarget in the end.
void WebPage::navigate(Kind kind, const std::string& url, long historyTarget) {
    if (!weburl::isParsable(url)) return;
    const uint64_t id = ++_navigation;
    later([=](WebPage* page) { page->decide(id, kind, url, historyTarget); });
}

void WebPage::decide(uint64_t id, Kind kind, const std::string& url, long historyTarget) {
    if (!current(id)) return;
    if (_delegate == nullptr) {
        load(id, kind, url, historyTarget);
        return;
    }
    // The handler may be kept past the page's life: it holds the page weakly.
    std::weak_ptr<WebPage> weak = std::static_pointer_cast<WebPage>(shared_from_this());
    auto answered = std::make_shared<bool>(false);
    // The first answer counts and later ones are ignored. A refusal ends the navigation with no
    // further call to the delegate.
    _delegate->decidePolicy(this, url, [=](bool allow) {
        if (*answered) return;
        *answered = true;
        auto page = weak.lock();
        if (!page || !allow || !page->current(id)) return;
        // The load gets its own turn, so it never runs inside the handler, even when the delegate
        // answers at once.
        page->later([=](WebPage* p) { p->load(id, kind, url, historyTarget); });
    });
}

void WebPage::load(uint64_t id, Kind kind, const std::string& url, long historyTarget) {
    if (!current(id)) return;
    // The bytes are already here, so the base URL is not fetched.
    if (kind == Kind::Document) {
        commit(id, kind, url, historyTarget);
        return;
    }
    const std::string scheme = weburl::scheme(url);
    if (scheme == "file") {
        std::string path;
        // "file://" then an empty host or "localhost", then the path.
        std::string rest = url.substr(5);
        if (rest.compare(0, 2, "//") == 0) {
            rest = rest.substr(2);
            if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
        }
        rest = rest.substr(0, rest.find_first_of("?#"));
        const bool found = !rest.empty() && rest[0] == '/' && weburl::percentDecode(rest, &path) &&
                           FileUtils::getInstance()->isFileExist(path);
        if (found) {
            commit(id, kind, url, historyTarget);
        } else {
            fail(id, url);
        }
    } else if (scheme == "http" || scheme == "https") {
        auto* request = new network::HttpRequest();
        request->setRequestType(network::HttpRequest::Type::GET);
        request->setUrl(url);
        std::weak_ptr<WebPage> weak = std::static_pointer_cast<WebPage>(shared_from_this());
        request->setResponseCallback([=](network::HttpClient*, network::HttpResponse* response) {
            auto page = weak.lock();
            // The reply may come after a stop or a newer navigation, and is then dropped.
            if (!page || !page->current(id)) return;
            // Any status is a page; only a transfer that failed is a failure.
            if (response->isSucceed()) {
                page->commit(id, kind, url, historyTarget);
            } else {
                page->fail(id, url);
            }
        });
        network::HttpClient::getInstance()->sendImmediate(request);
        // Gives up the reference that came with new; request must not be used after this.
        request->release();
    } else if (scheme == "about" || scheme == "data") {
        commit(id, kind, url, historyTarget);
    } else {
        // No loader for the scheme: an unsupported URL.
        fail(id, url);
    }
}

void WebPage::commit(uint64_t id, Kind kind, const std::string& url, long historyTarget) {
    if (!current(id)) return;
    // Uses up the number, so a late step with the same id can neither commit again nor fail.
    ++_navigation;
    switch (kind) {
        case Kind::Request:
        case Kind::Document:
            // A new page drops the entries ahead of the present one: with a, b, c and index 0,
            // loading d leaves a, d and index 1. Before the first page the index is -1, so the
            // size becomes 0.
            _history.resize(static_cast<size_t>(_historyIndex + 1));
            _history.push_back(url);
            _historyIndex = static_cast<long>(_history.size()) - 1;
            break;
        case Kind::Reload: break;
        case Kind::BackForward: _historyIndex = historyTarget; break;
    }
    _url = url;
    if (kind == Kind::Document) {
        _document = _pendingDocument;
        _mimeType = _pendingMimeType;
    } else if (kind == Kind::Request) {
        _document.clear();
        _mimeType.clear();
    }
    // Comes last, so that a delegate that reads the page or starts another navigation from here
    // finds the new state in place.
    if (_delegate != nullptr) _delegate->didFinishNavigation(this);
}

void WebPage::fail(uint64_t id, const std::string& url) {
    if (!current(id)) return;
    ++_navigation;
    if (_delegate != nullptr) _delegate->didFailProvisionalNavigation(this, url, true);
}

void WebPage::followLink(const std::string& url) {
    runAction([this, url] { loadURL(url); });
}

void WebPage::callAlert(const std::string& message) {
    runAction([this, message] {
        _alertOpen = true;
        // With no delegate to answer, the alert is answered at once and the waiting actions go on.
        if (_delegate == nullptr) {
            alertAnswered();
            return;
        }
        std::weak_ptr<WebPage> weak = std::static_pointer_cast<WebPage>(shared_from_this());
        // Without this flag, a second call of the handler could close a later alert.
        auto answered = std::make_shared<bool>(false);
        _delegate->runAlertPanel(this, message, [weak, answered] {
            if (*answered) return;
            *answered = true;
            if (auto page = weak.lock()) page->alertAnswered();
        });
    });
}

void WebPage::runAction(const std::function<void()>& action) {
    if (_alertOpen) {
        _waitingActions.push_back(action);
        return;
    }
    action();
}

void WebPage::alertAnswered() {
    _alertOpen = false;
    // The page goes on: actions that waited run in order until one opens
    // another alert.
    while (!_alertOpen && !_waitingActions.empty()) {
        // Taken off the queue before it runs, since the action may come back into this function
        // through an alert without a delegate. With a link, an alert and a link waiting, the first
        // link runs, the alert opens, and the second link stays queued until the delegate answers.
        std::function<void()> next = _waitingActions.front();
        _waitingActions.erase(_waitingActions.begin());
        next();
    }
}

} // namespace engine
