/*
 * Answers sign-in requests from a configured section and keeps string settings in a JSON file
 * beside the service records. A request is recorded first, then its outcome is worked out at once
 * and delivered later through the shared completion queue. The settings hold no state in memory:
 * each read parses the file, and each write reads it, changes one key and replaces it.
 */
#include "app/providers/AppleIdProvider.h"

#include "app/providers/ServiceProviders.h"
#include "engine/foundation/JsonText.h"
#include "engine/platform/files/AtomicFile.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <sstream>

namespace providers {

namespace {
const char* const kApple = "apple";
// AuthenticationServices' "unknown" error.
constexpr int kUnknownError = 1000;

// Callers can rely on getting an object: an empty path, an absent file, text that does not parse
// and a root of another type all end as an empty one.
rapidjson::Document readDefaults() {
    rapidjson::Document doc;
    std::ifstream in(StandardUserDefaults::path(), std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!engine::parseJson(doc, text.str()) || !doc.IsObject()) doc.SetObject();
    return doc;
}
} // namespace

void AppleIdProvider::performRequest(const std::vector<std::string>& scopes, const Completion& completion) {
    ServiceRecord(kApple, "authorization").texts("scopes", scopes).write();
    const rapidjson::Value* section = ServiceProviders::section(kApple);
    int error = kUnknownError;
    AppleIdCredential credential;
    if (section) {
        const auto code = section->FindMember("error");
        // An integer under "error" decides the outcome, so 1001 gives a null credential and code
        // 1001. A value of another type is ignored and the credential is read.
        if (code != section->MemberEnd() && code->value.IsInt()) {
            error = code->value.GetInt();
        } else {
            error = 0;
            credential.kind = ServiceProviders::text(kApple, "credential", "apple-id");
            credential.user = ServiceProviders::text(kApple, "user");
            credential.authorizationCode = ServiceProviders::text(kApple, "code");
            credential.identityToken = ServiceProviders::text(kApple, "token");
        }
    }
    // The lambda holds copies because the locals are gone when it runs. The credential pointer
    // refers to the lambda's own copy, so a receiver must copy what it wants to keep.
    ServiceProviders::complete(kApple,
                               [completion, credential, error] { completion(error ? nullptr : &credential, error); });
}

std::string StandardUserDefaults::path() {
    const std::string records = ServiceProviders::recordPath();
    if (records.empty()) return "";
    // For "/data/run/records.log" this gives "/data/run/user-defaults.json". Without a slash,
    // rfind returns npos, adding 1 wraps to 0, and the bare file name remains.
    return records.substr(0, records.rfind('/') + 1) + "user-defaults.json";
}

void StandardUserDefaults::setString(const std::string& key, const std::string& value) {
    const std::string file = path();
    if (file.empty()) return;
    rapidjson::Document doc = readDefaults();
    auto& a = doc.GetAllocator();
    // AddMember does not look for an existing key, so the old entry is removed first to avoid a
    // duplicate.
    doc.RemoveMember(key.c_str());
    doc.AddMember(rapidjson::Value(key.c_str(), a), rapidjson::Value(value.c_str(), a), a);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    engine::platform::writeFileAtomically(file, std::string(buffer.GetString(), buffer.GetSize()));
}

std::string StandardUserDefaults::string(const std::string& key) {
    const rapidjson::Document doc = readDefaults();
    const auto it = doc.FindMember(key.c_str());
    return it != doc.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

} // namespace providers
