/*
 * Creates the services listed in the game folder's "project.json" and passes the application's
 * life-cycle events on to them. The first getInstance makes the wrapper and loads the list through
 * ClassRegistry, so the classes must be registered before that call. Each event method names a
 * selector, and forward invokes it on the services that have it, in the order they were loaded. An
 * entry that fails is logged and left out, and the rest still load.
 */
#include "app/services/SDKWrapper.h"

#include "engine/foundation/JsonText.h"
#include "engine/foundation/Log.h"
#include "engine/host/FileUtilsLinux.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

using engine::platform::BridgeObject;
using engine::platform::ClassRegistry;
using engine::platform::Invocation;

namespace {
// Recursive: a service made while the list loads may ask for the wrapper,
// and gets the one still loading.
std::recursive_mutex g_instanceMutex;
// Empty means that no wrapper has been made, or that it was reset. Callers hold g_instanceMutex
// while they use the reference.
std::unique_ptr<SDKWrapper>& slot() {
    static std::unique_ptr<SDKWrapper> instance;
    return instance;
}

std::string describe(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    // The text belongs to the local buffer, so it is copied into the returned string before the
    // buffer goes.
    return buffer.GetString();
}

// The class named by the last dotted component of an entry.
std::string classNameOf(const rapidjson::Value& entry) {
    // loadSDKClass catches this for each entry, so a number or an object in the list costs only
    // that entry.
    if (!entry.IsString()) throw std::runtime_error("entry " + describe(entry) + " is not a class path");
    const std::string path(entry.GetString(), entry.GetStringLength());
    // "a.b.Foo" gives "Foo", and a name without a dot is kept whole.
    return path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
}
} // namespace

SDKWrapper* SDKWrapper::getInstance() {
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    if (!slot()) {
        // The slot is filled before loading starts. A nested getInstance then finds the wrapper
        // there, where an empty slot would make it start another load.
        slot().reset(new SDKWrapper());
        slot()->loadSDKClass();
    }
    return slot().get();
}

void SDKWrapper::reset() {
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    // Pointers handed out by getInstance are no longer valid after this, and the wrapper's
    // references to its services go with it. The next getInstance reads the list again.
    slot().reset();
}

void SDKWrapper::loadSDKClass() {
    // By path in the game folder, never through the file search paths.
    std::string path = engine::FileUtilsLinux::getMainBundlePath();
    if (path.empty() || path.back() != '/') path += '/';
    std::ifstream in(path + "project.json", std::ios::binary);
    std::stringstream text;
    // A missing file leaves the text empty, so no list is found and the wrapper simply has no
    // services.
    if (in) text << in.rdbuf();
    rapidjson::Document document;
    // This pointer and the entries below point into `document`, which must therefore stay
    // unchanged until the loop has ended.
    const rapidjson::Value* list = nullptr;
    if (engine::parseJson(document, text.str()) && document.IsObject()) {
        auto member = document.FindMember("serviceClassPath");
        if (member != document.MemberEnd()) list = &member->value;
    }
    engine::log("%s", list ? describe(*list).c_str() : "(null)");
    if (!list) return;

    std::vector<const rapidjson::Value*> entries;
    // A value that is neither an array nor an object gives no entries and no error.
    if (list->IsArray()) {
        for (const auto& entry : list->GetArray()) entries.push_back(&entry);
    } else if (list->IsObject()) {
        // Walking a dictionary gives its keys.
        for (const auto& member : list->GetObject()) entries.push_back(&member.name);
    }
    const ClassRegistry& registry = ClassRegistry::instance();
    for (const rapidjson::Value* entry : entries) {
        // The try block sits inside the loop, so an exception thrown while one service is made
        // does not stop those after it.
        try {
            const std::string name = classNameOf(*entry);
            engine::log("%s", name.c_str());
            // This wrapper is still being made: it cannot be one of its own services.
            if (name == "SDKWrapper") throw std::runtime_error("SDKWrapper cannot load itself as a service");
            if (!registry.hasClass(name)) throw std::runtime_error("no class named '" + name + "'");
            std::shared_ptr<engine::platform::BridgeInstance> instance = registry.createInstance(name);
            if (!instance) throw std::runtime_error("init of " + name + " answered no object");
            char description[256];
            // The address is printed before the move below, which leaves `instance` empty.
            std::snprintf(description, sizeof description, "<%s: %p>", name.c_str(),
                          static_cast<void*>(instance.get()));
            _sdkClasses.push_back({name, std::move(instance)});
            engine::log("%s", description);
        } catch (const std::exception& e) {
            engine::log("%s", "NSException");
            engine::log("%s", e.what());
        }
    }
}

void SDKWrapper::forward(const std::string& selector, bool withLaunchOptions) {
    const ClassRegistry& registry = ClassRegistry::instance();
    // The loop walks the wrapper's own list, so a service must not reset the wrapper from inside
    // one of these calls.
    for (const Service& service : _sdkClasses) {
        const ClassRegistry::InstanceMethod* method = registry.findInstanceMethod(service.className, selector);
        // A service need not handle every event: one without the selector is passed over.
        if (!method) continue;
        // A copy: a service may change the registry while it runs.
        const ClassRegistry::InstanceMethod call = *method;
        Invocation invocation(call.signature);
        // By Objective-C convention, arguments 0 and 1 are the receiver and the selector, so the
        // application goes in at 2 and the launch options at 3.
        invocation.setObjectArgument(2, BridgeObject::other("<UIApplication>"));
        if (withLaunchOptions) invocation.setObjectArgument(3, BridgeObject::dictionary());
        // No result is read back, so a service's answer does not keep the event from those after
        // it.
        call.invoker(*service.instance, invocation);
    }
}

// The flag has to agree with the selector: two colons mean two arguments, so only this event
// passes true.
void SDKWrapper::didFinishLaunchingWithOptions() { forward("application:didFinishLaunchingWithOptions:", true); }
void SDKWrapper::applicationDidBecomeActive() { forward("applicationDidBecomeActive:", false); }
void SDKWrapper::applicationWillResignActive() { forward("applicationWillResignActive:", false); }
void SDKWrapper::applicationDidEnterBackground() { forward("applicationDidEnterBackground:", false); }
void SDKWrapper::applicationWillEnterForeground() { forward("applicationWillEnterForeground:", false); }
void SDKWrapper::applicationWillTerminate() { forward("applicationWillTerminate:", false); }
