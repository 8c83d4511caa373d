/*
 * Runs a script's request from open to its closing event. open() sets type and URL and moves the
 * ready state to OPENED; a send then attaches body, headers and callback and remembers its send
 * number, by which onResponse tells the current answer from an earlier one. A successful answer
 * becomes status, headers and body before its events fire, so handlers read finished values. A
 * timer or abort() can end the load sooner, and the flags they set decide what a later answer may
 * still report.
 */
#include "engine/network/XMLHttpRequest.h"

#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/StringUtils.h"
#include "engine/network/HttpClient.h"

#include <algorithm>
#include <cstdio>

namespace engine {

using network::HttpClient;
using network::HttpRequest;
using network::HttpResponse;

const char* const XMLHttpRequest::kTimerKey = "XMLHttpRequest";

XMLHttpRequest::XMLHttpRequest() : _request(new HttpRequest()) {}

// The timer and the response callback both hold a bare this, so both are dropped before the object
// goes. The callback is emptied before cancel(), which keeps a cancellation from calling into an
// object being destroyed.
XMLHttpRequest::~XMLHttpRequest() {
    cancelTimer();
    _request->setResponseCallback(nullptr);
    HttpClient::getInstance()->cancel(_request);
    _request->release();
}

void XMLHttpRequest::fire(const std::function<void()>& event) {
    if (event) event();
}

void XMLHttpRequest::cancelTimer() {
    if (std::shared_ptr<Scheduler> scheduler = MainThread::scheduler()) scheduler->unscheduleAllForTarget(this);
}

// The event fires on a change alone. Resets to UNSENT write _readyState directly instead, so they
// raise no onreadystatechange.
void XMLHttpRequest::setReadyState(ReadyState state) {
    if (_readyState == state) return;
    _readyState = state;
    fire(onreadystatechange);
}

bool XMLHttpRequest::open(const std::string& method, const std::string& url) {
    if (_reopenable) {
        _reopenable = false;
        _readyState = ReadyState::UNSENT;
    }
    // An object that is OPENED or DONE refuses; abort() and a time-out are what bring it back to
    // UNSENT.
    if (_readyState != ReadyState::UNSENT) return false;
    _method = method;
    _url = url;
    HttpRequest::Type type = HttpRequest::Type::UNKNOWN;
    // Matches all-lower or all-upper spelling: "Get" stays UNKNOWN.
    if (method == "get" || method == "GET") {
        type = HttpRequest::Type::GET;
    } else if (method == "post" || method == "POST") {
        type = HttpRequest::Type::POST;
    } else if (method == "put" || method == "PUT") {
        type = HttpRequest::Type::PUT;
    } else if (method == "delete" || method == "DELETE") {
        type = HttpRequest::Type::DELETE;
    }
    _request->setRequestType(type);
    _request->setUrl(url);
    _status = 0;
    _aborted = false;
    // Clearing this while _transferTimedOut stays set marks a late answer as belonging to the send
    // before this open().
    _timedOut = false;
    setReadyState(ReadyState::OPENED);
    return true;
}

// Never opened, or aborted or timed out without a new open: such a send
// would root the script object with no onloadend ever to follow.
bool XMLHttpRequest::canSend() const { return !_sending && _readyState != ReadyState::UNSENT; }

void XMLHttpRequest::setRequestBody(const char* bytes, size_t length) {
    if (length > 0 && (_method == "post" || _method == "POST" || _method == "put" || _method == "PUT"))
        _request->setRequestData(bytes, length);
}

void XMLHttpRequest::sendString(const std::string& body) {
    if (!canSend()) return;
    setRequestBody(body.data(), body.size());
    sendRequest();
}

void XMLHttpRequest::sendBinary(const Data& body) {
    if (!canSend()) return;
    // getSize() is signed; the clamp keeps a negative size from turning into a huge size_t, and
    // the resulting 0 attaches no body.
    setRequestBody(reinterpret_cast<const char*>(body.getBytes()),
                   static_cast<size_t>(std::max<int64_t>(body.getSize(), 0)));
    sendRequest();
}

void XMLHttpRequest::sendRequest() {
    if (!canSend()) return;
    _timedOut = false;
    _transferTimedOut = false;
    _sending = true;
    // Zero means no timer. The scheduler is given seconds: 1500 ms becomes 1.5.
    if (_timeout > 0) {
        if (std::shared_ptr<Scheduler> scheduler = MainThread::scheduler())
            scheduler->schedule([this](float) { onTimeout(); }, this, static_cast<float>(_timeout) / 1000.0f, 0, 0.0f,
                                false, kTimerKey);
    }
    applyRequestHeaders();
    _request->setResponseCallback([this](HttpClient* client, HttpResponse* response) { onResponse(client, response); });
    HttpClient::getInstance()->sendImmediate(_request);
    _transferSend = _request->getSendCount();
    fire(onloadstart);
    _loadStarted = true;
}

void XMLHttpRequest::applyRequestHeaders() {
    std::vector<std::string> lines;
    for (const auto& header : _requestHeaders) lines.push_back(header.first + ": " + header.second);
    if (!lines.empty()) _request->setHeaders(lines);
}

void XMLHttpRequest::setRequestHeader(const std::string& name, const std::string& value) {
    auto found = _requestHeaders.find(name);
    if (found != _requestHeaders.end()) {
        // Repeated names join with a bare comma: "a" then "b" gives "a,b".
        found->second += "," + value;
    } else {
        _requestHeaders[name] = value;
    }
}

void XMLHttpRequest::onTimeout() {
    // The transfer stops; its failure still ends the load (onResponse).
    HttpClient::getInstance()->cancel(_request);
    // Settled before the event, so that an open() made inside it stands;
    // the event still reads the ready state as it was.
    _timedOut = true;
    // open() clears _timedOut but not this flag, so onResponse can still recognise the cancelled
    // transfer. _sending stays set as well, and further sends are refused until that transfer has
    // answered.
    _transferTimedOut = true;
    _reopenable = true;
    fire(ontimeout);
    if (!_reopenable) return;
    _reopenable = false;
    _readyState = ReadyState::UNSENT;
}

void XMLHttpRequest::abort() {
    if (!_loadStarted) return;
    _aborted = true;
    _sending = false;
    cancelTimer();
    setReadyState(ReadyState::DONE);
    fire(onabort);
    fire(onloadend);
    _readyState = ReadyState::UNSENT;
    // Removed before the cancel, so that the cancelled transfer reports no second ending.
    _request->setResponseCallback(nullptr);
    HttpClient::getInstance()->cancel(_request);
}

void XMLHttpRequest::onResponse(HttpClient*, HttpResponse* response) {
    // The request object is shared by every send: an answer to an earlier
    // send (an aborted transfer) belongs to no current request.
    if (response->getSendNumber() != _transferSend) return;
    cancelTimer();
    _sending = false;
    if (_transferTimedOut) {
        _transferTimedOut = false;
        // Opened again since the time-out: the late answer is not the new
        // request's, so it fills nothing and fires nothing of it.
        fire(_timedOut ? onloadend : onquietend);
        return;
    }
    if (_aborted || _readyState == ReadyState::UNSENT) return;
    // Emptied before the success test, so a failed load shows no body of an earlier one.
    _responseText.clear();
    _responseData.clear();
    if (!response->isSucceed()) {
        std::printf("Response failed, error buffer: %s\n", response->getErrorBuffer());
        _status = 0;
        _statusText.clear();
        fire(onerror);
        fire(onloadend);
        return;
    }
    // Keys go in lower case, so getResponseHeader() finds them whatever the caller's spelling.
    for (const auto& field : response->getResponseFields())
        _responseHeaders[StringUtils::lowerCaseAscii(field.first)] = field.second;
    const char* statusText = HttpClient::statusText(static_cast<long>(response->getResponseCode()));
    _statusText = statusText ? statusText : "";
    const std::vector<char>& body = *response->getResponseData();
    if (_responseType == ResponseType::TEXT || _responseType == ResponseType::JSON) {
        _responseText.append(body.begin(), body.end());
    } else {
        _responseData.copy(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int64_t>(body.size()));
    }
    _status = static_cast<uint16_t>(response->getResponseCode());
    setReadyState(ReadyState::DONE);
    fire(onload);
    fire(onloadend);
}

std::string XMLHttpRequest::getAllResponseHeaders() const {
    std::string all;
    for (const auto& header : _responseHeaders) all += header.first + ": " + header.second + "\n";
    return all;
}

std::string XMLHttpRequest::getResponseHeader(const std::string& name) const {
    auto found = _responseHeaders.find(StringUtils::lowerCaseAscii(name));
    return found != _responseHeaders.end() ? found->second : std::string();
}

std::string XMLHttpRequest::getMimeType() const {
    // The script's override wins over the Content-Type header; with neither, the type is the word
    // "text".
    if (!_overrideMimeType.empty()) return _overrideMimeType;
    const std::string type = getResponseHeader("Content-Type");
    return type.empty() ? "text" : type;
}

// With 5000 the timer of sendRequest() is due after 5 s and the transfer's own limit after 7 s, so
// ontimeout comes before the transfer can fail by itself.
void XMLHttpRequest::setTimeout(uint64_t ms) {
    _timeout = ms;
    // In float, as the request keeps it: 100 ms reads back as 2100.
    _request->setTimeout(static_cast<float>(ms) / 1000.0f + 2.0f);
}

uint64_t XMLHttpRequest::getTimeout() const { return static_cast<uint64_t>(_request->getTimeout() * 1000.0f); }

} // namespace engine
