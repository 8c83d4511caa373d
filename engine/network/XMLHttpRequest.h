#pragma once
// The native side of the scripts' XMLHttpRequest: one request object reused
// by every send, the response kept as text or bytes, an optional time-out
// timer, and seven event callbacks. Main thread only.

#include "engine/foundation/Data.h"
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace engine {
namespace network {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace network

class XMLHttpRequest : public Ref {
public:
    enum class ReadyState : uint8_t { UNSENT = 0, OPENED = 1, DONE = 4 };
    enum class ResponseType : uint8_t { TEXT, ARRAY_BUFFER, DOCUMENT, JSON };

    // Event callbacks; an empty one is skipped.
    std::function<void()> onloadstart;
    std::function<void()> onload;
    std::function<void()> onloadend;
    std::function<void()> onreadystatechange;
    std::function<void()> onabort;
    std::function<void()> onerror;
    std::function<void()> ontimeout;
    // A timed-out transfer ended after the object was opened again: no event
    // belongs to the new request, but the send's onloadstart is matched here.
    std::function<void()> onquietend;

    XMLHttpRequest();
    ~XMLHttpRequest() override;

    bool open(const std::string& method, const std::string& url);
    void sendRequest();
    void sendString(const std::string& body);
    void sendBinary(const Data& body);
    void abort();

    void setRequestHeader(const std::string& name, const std::string& value);
    std::string getAllResponseHeaders() const;
    std::string getResponseHeader(const std::string& name) const;
    void overrideMimeType(const std::string& type) { _overrideMimeType = type; }
    std::string getMimeType() const;

    // Milliseconds. The transfer's own limit is two seconds longer, and that
    // is what getTimeout() reports.
    void setTimeout(uint64_t ms);
    uint64_t getTimeout() const;
    void setResponseType(ResponseType type) { _responseType = type; }
    ResponseType getResponseType() const { return _responseType; }

    ReadyState getReadyState() const { return _readyState; }
    uint16_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    const std::string& getResponseText() const { return _responseText; }
    const Data& getResponseData() const { return _responseData; }
    network::HttpRequest* getRequest() const { return _request; }

    static const char* const kTimerKey;

private:
    void setReadyState(ReadyState state);
    bool canSend() const;
    void setRequestBody(const char* bytes, size_t length);
    void applyRequestHeaders();
    void onResponse(network::HttpClient* client, network::HttpResponse* response);
    void onTimeout();
    void cancelTimer();
    static void fire(const std::function<void()>& event);

    std::unordered_map<std::string, std::string> _responseHeaders;
    std::unordered_map<std::string, std::string> _requestHeaders;
    std::string _url;
    std::string _method;
    std::string _responseText;
    std::string _statusText;
    std::string _overrideMimeType;
    Data _responseData;
    network::HttpRequest* _request;
    uint64_t _timeout = 0;
    uint16_t _status = 0;
    ResponseType _responseType = ResponseType::TEXT;
    ReadyState _readyState = ReadyState::UNSENT;
    bool _aborted = false;
    bool _loadStarted = false;
    bool _timedOut = false;
    bool _sending = false;
    // Set while ontimeout runs: the request may be opened again from its
    // state before the time-out, which becomes UNSENT only after the event.
    bool _reopenable = false;
    // The send whose transfer is in flight, and whether its timer fired.
    unsigned _transferSend = 0;
    bool _transferTimedOut = false;
};

} // namespace engine
