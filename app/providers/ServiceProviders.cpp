/*
 * Keeps one parsed provider file in memory, answers lookups from its sections and appends records
 * of calls as JSON lines. load fills the shared state that section, text, flag and file read; a
 * missing or wrongly typed member reads as null, the fallback or false. A client chains setters on
 * a ServiceRecord, and write passes the collected fields to record. Completions go through
 * complete, which queues them on the main run loop or keeps them until release. A mutex guards the
 * record folder, while the file and the held completions have none and belong to the main thread.
 */
#include "app/providers/ServiceProviders.h"

#include "engine/foundation/JsonText.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/net/HttpTransfer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace providers {

namespace {
struct State {
    rapidjson::Document file;
    std::string folder;
    // Folder of the loaded file, without a trailing slash; file() puts relative names under it.
    std::string base;
    std::map<std::string, std::vector<std::function<void()>>> held;
};

State& state() {
    static State s;
    return s;
}

// Records come from the store's worker threads too.
std::mutex g_recordMutex;
} // namespace

bool ServiceProviders::load(const std::string& path, std::string* error) {
    // Cleared before any return, so a failed load leaves no file rather than the previous one.
    // Completions still held are dropped without running.
    state().file.SetNull();
    state().held.clear();
    if (path.empty()) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    std::string parseError;
    if (!engine::parseJson(doc, text.str(), &parseError)) {
        *error = path + ": " + parseError;
        return false;
    }
    if (!doc.IsObject()) {
        *error = path + ": not a JSON object";
        return false;
    }
    // Swapped in after both checks, so the state holds either null or a JSON object.
    state().file.Swap(doc);
    // Cookies the system's cookie storage holds at launch.
    const auto cookies = state().file.FindMember("cookies");
    if (cookies != state().file.MemberEnd() && cookies->value.IsArray())
        for (const auto& line : cookies->value.GetArray())
            if (line.IsString()) engine::platform::addSharedHttpCookie(line.GetString());
    const size_t slash = path.rfind('/');
    // "data/services.json" gives "data", a bare "services.json" gives ".", and "/services.json"
    // gives an empty base, which file() still turns into "/name".
    state().base = slash == std::string::npos ? "." : path.substr(0, slash);
    return true;
}

void ServiceProviders::setRecordFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    state().folder = folder;
}

void ServiceProviders::reset() {
    state().file.SetNull();
    state().held.clear();
    setRecordFolder("");
}

// The pointer leads into the loaded document, so it must not be kept across load or reset.
const rapidjson::Value* ServiceProviders::section(const char* provider) {
    const rapidjson::Document& file = state().file;
    if (!file.IsObject()) return nullptr;
    const auto it = file.FindMember(provider);
    return it != file.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

std::string ServiceProviders::text(const char* provider, const char* key, const std::string& fallback) {
    const rapidjson::Value* s = section(provider);
    if (!s) return fallback;
    const auto it = s->FindMember(key);
    return it != s->MemberEnd() && it->value.IsString() ? it->value.GetString() : fallback;
}

bool ServiceProviders::flag(const char* provider, const char* key) {
    const rapidjson::Value* s = section(provider);
    if (!s) return false;
    const auto it = s->FindMember(key);
    // Only a JSON boolean counts: "wait": 1 or "wait": "true" reads as false.
    return it != s->MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

std::string ServiceProviders::file(const char* provider, const char* key) {
    const std::string name = text(provider, key);
    if (name.empty() || name[0] == '/') return name;
    return state().base + "/" + name;
}

void ServiceProviders::complete(const char* provider, const std::function<void()>& fn) {
    if (flag(provider, "wait")) {
        state().held[provider].push_back(fn);
        return;
    }
    engine::platform::RunLoop::main().performLater(fn);
}

size_t ServiceProviders::release(const std::string& provider) {
    std::vector<std::function<void()>> ready;
    // The list is taken out before anything runs, so a completion that calls complete again adds
    // to a fresh list. That new one waits for the next release and is not in the returned count.
    ready.swap(state().held[provider]);
    for (const auto& fn : ready) fn();
    return ready.size();
}

size_t ServiceProviders::held(const std::string& provider) {
    const auto it = state().held.find(provider);
    return it == state().held.end() ? 0 : it->second.size();
}

std::string ServiceProviders::recordPath() {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    const std::string& folder = state().folder;
    if (folder.empty()) return "";
    return folder + (folder.back() == '/' ? "" : "/") + "services.jsonl";
}

void ServiceProviders::record(const char* provider, const char* call, const rapidjson::Value& fields) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("provider");
    writer.String(provider);
    writer.Key("call");
    writer.String(call);
    if (fields.IsObject())
        for (const auto& m : fields.GetObject()) {
            writer.Key(m.name.GetString(), m.name.GetStringLength());
            m.value.Accept(writer);
        }
    writer.EndObject();
    // recordPath locks g_recordMutex itself, and the mutex is not recursive, so the path must be
    // fetched before the lock below is taken.
    const std::string path = recordPath();
    if (path.empty()) return;
    std::lock_guard<std::mutex> lock(g_recordMutex);
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        // The JSON writer escapes control characters, so the buffer holds no raw newline and each
        // record stays on one line. The lock spans open, write and close, which keeps lines from
        // different threads apart.
        std::fprintf(f, "%s\n", buffer.GetString());
        std::fclose(f);
    }
}

ServiceRecord::ServiceRecord(const char* provider, const char* call) : _provider(provider), _call(call) {
    // A new Document is null, and AddMember needs an object.
    _fields.SetObject();
}

ServiceRecord& ServiceRecord::text(const char* key, const std::string& value) {
    rapidjson::Value v(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), _fields.GetAllocator());
    // The parameter hides the method of the same name, hence this->.
    return this->value(key, v);
}

rapidjson::Value jsonNumber(double value) {
    // 3.0 is written as 3, and 2.5 stays a double. The 9e15 limit lies just below 2^53, up to
    // which a double holds every whole number exactly, and keeps the cast within int64_t.
    if (value == std::floor(value) && std::fabs(value) < 9e15) return rapidjson::Value(static_cast<int64_t>(value));
    return rapidjson::Value(value);
}

ServiceRecord& ServiceRecord::number(const char* key, double value) { return this->value(key, jsonNumber(value)); }

ServiceRecord& ServiceRecord::flag(const char* key, bool value) { return this->value(key, rapidjson::Value(value)); }

ServiceRecord& ServiceRecord::url(const char* key, const std::string& url) {
    return text(key, url.substr(0, url.find_first_of("?#")));
}

ServiceRecord& ServiceRecord::texts(const char* key, const std::vector<std::string>& values) {
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& s : values)
        list.PushBack(rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), _fields.GetAllocator()),
                      _fields.GetAllocator());
    return value(key, list);
}

ServiceRecord& ServiceRecord::value(const char* key, const rapidjson::Value& value) {
    auto& a = _fields.GetAllocator();
    // Key and value are both copied into this record's allocator, so the caller's strings may go
    // away before write. AddMember does not look for an existing key, so using one twice writes it
    // twice.
    _fields.AddMember(rapidjson::Value(key, a), rapidjson::Value(value, a), a);
    return *this;
}

void ServiceRecord::write() { ServiceProviders::record(_provider, _call, _fields); }

} // namespace providers
