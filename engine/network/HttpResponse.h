#pragma once
// The outcome of one send of an HttpRequest.

#include "engine/foundation/Ref.h"
#include "engine/network/HttpRequest.h"
#include "engine/platform/net/HttpTransfer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace network {

class HttpResponse : public Ref {
public:
    // Retains the request for the response's whole life.
    explicit HttpResponse(HttpRequest* request) : _request(request) {
        if (_request) _request->retain();
    }
    ~HttpResponse() override {
        if (_request) _request->release();
    }

    HttpRequest* getHttpRequest() const { return _request; }
    // True when the transfer completed, whatever the HTTP status.
    bool isSucceed() const { return _succeeded; }
    std::vector<char>* getResponseData() { return &_data; }
    // The status line and header lines, one line feed between lines.
    std::vector<char>* getResponseHeader() { return &_header; }
    // The same fields as the transfer gave them: one per name in order of
    // arrival, repeats joined with ", ".
    const std::vector<std::pair<std::string, std::string>>& getResponseFields() const { return _fields; }
    // HTTP status, or -1 when the transfer failed.
    int64_t getResponseCode() const { return _code; }
    const char* getErrorBuffer() const { return _error.c_str(); }
    // Which send of the request this answers (1 for the first).
    unsigned getSendNumber() const { return _sendNumber; }

    void setSucceed(bool succeeded) { _succeeded = succeeded; }
    void setResponseCode(int64_t code) { _code = code; }
    void setErrorBuffer(const char* text) { _error = text ? text : ""; }

private:
    friend class HttpClient;
    HttpRequest* _request;
    bool _succeeded = false;
    std::vector<char> _data;
    std::vector<char> _header;
    std::vector<std::pair<std::string, std::string>> _fields;
    int64_t _code = 0;
    std::string _error;
    unsigned _sendNumber = 0;
    // What the transfer sends, taken from the request on the main thread at
    // the send, so that network threads never read the request itself.
    platform::HttpTransferRequest _transfer;
};

} // namespace network
} // namespace engine
