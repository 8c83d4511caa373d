#pragma once
// Local stand-ins for the outside service clients (App Store, sign-in
// providers, attribution). Each answers from its section of the provider file
// (`--services FILE`) and appends what it was asked, one JSON line a call, to
// "services.jsonl" in the writable folder. No vendor is contacted.

#include <rapidjson/document.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace providers {

class ServiceProviders {
public:
    // Reads the provider file; false with a message when it cannot be read or
    // is not a JSON object. An empty path means no file: every provider takes
    // its failure path.
    static bool load(const std::string& path, std::string* error);
    // Where services.jsonl is written; "" writes nothing.
    static void setRecordFolder(const std::string& folder);
    // No file, nothing held, no record folder.
    static void reset();

    // The provider's section, or null when the file has none.
    static const rapidjson::Value* section(const char* provider);
    // A string member of the provider's section, or `fallback`.
    static std::string text(const char* provider, const char* key, const std::string& fallback = "");
    static bool flag(const char* provider, const char* key);
    // A file the section names, relative to the provider file's folder; "" when unnamed.
    static std::string file(const char* provider, const char* key);

    // Runs the completion on the main thread at the next frame, or holds it
    // until release() when the section says "wait": true. Main thread only.
    static void complete(const char* provider, const std::function<void()>& fn);
    // Completes everything held for the provider, in request order; answers
    // how many ran. Main thread only.
    static size_t release(const std::string& provider);
    static size_t held(const std::string& provider);

    // Appends {"provider":..., "call":..., FIELDS} as one line. Any thread.
    static void record(const char* provider, const char* call, const rapidjson::Value& fields);
    static std::string recordPath();
};

// A number as JSON: whole numbers without a fraction.
rapidjson::Value jsonNumber(double value);

// Builds the fields of one record.
class ServiceRecord {
public:
    ServiceRecord(const char* provider, const char* call);
    ServiceRecord& text(const char* key, const std::string& value);
    ServiceRecord& number(const char* key, double value);
    ServiceRecord& flag(const char* key, bool value);
    // A URL without its query and fragment, which may carry codes and tokens.
    ServiceRecord& url(const char* key, const std::string& url);
    ServiceRecord& texts(const char* key, const std::vector<std::string>& values);
    // Any JSON value, copied.
    ServiceRecord& value(const char* key, const rapidjson::Value& value);
    void write();

private:
    const char* _provider;
    const char* _call;
    rapidjson::Document _fields;
};

} // namespace providers
