#pragma once
// One HTTP request as native code describes it to HttpClient.

#include "engine/foundation/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace network {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type : int32_t { GET = 0, POST = 1, PUT = 2, DELETE = 3, UNKNOWN = 4 };
    // Called on the main thread with the response, valid during the call only.
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;

    HttpRequest() = default;

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }
    void setRequestData(const char* data, size_t size) { _data.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return _data; }
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }
    void setResponseCallback(const Callback& callback) { _callback = callback; }
    const Callback& getResponseCallback() const { return _callback; }
    // Each entry is one line: the name, a colon and the value.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }
    // Seconds; the transfer's idle limit.
    void setTimeout(float seconds) { _timeout = seconds; }
    float getTimeout() const { return _timeout; }
    // How many times the request has been sent (the client counts).
    unsigned getSendCount() const { return _sendCount; }

private:
    friend class HttpClient;
    Type _type = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _data;
    std::string _tag;
    Callback _callback;
    std::vector<std::string> _headers;
    float _timeout = 10.0f;
    unsigned _sendCount = 0;
};

} // namespace network
} // namespace engine
