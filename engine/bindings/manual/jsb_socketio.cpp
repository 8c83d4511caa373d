// The scripts' SocketIO: "connect" gives one object per endpoint client, whose
// "on" callbacks hear the client's events through one delegate per client.
// The object is rooted until its first error or close notice, or until its
// endpoint is left; when the engine goes (exit, restart) a client still on
// its connection leaves it at once, so nothing reaches the next engine.
#include "engine/bindings/manual/jsb_socketio.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Ref.h"
#include "engine/network/SocketIO.h"

#include <string>
#include <unordered_map>
#include <utility>

using engine::network::SIOClient;
using engine::network::SocketIO;

JSB_MODULE_ROWS()
JSB_CLASS(socketio, SIOClient, SIOClient, "SocketIO", void)

namespace {

class JSB_SocketIODelegate : public engine::Ref, public SocketIO::SIODelegate {
public:
    void onConnect(SIOClient*) override {}
    void onMessage(SIOClient*, const std::string&) override {}

    void onClose(SIOClient* client) override {
        fireEventToScript(client, "disconnect", "");
        dropRoot(client);
        giveBackCreation();
    }

    void onError(SIOClient* client, const std::string& data) override {
        fireEventToScript(client, "error", data);
        dropRoot(client);
    }

    void onEndpointLeft(SIOClient* client) override {
        dropRoot(client);
        giveBackCreation();
    }

    void fireEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) override {
        se::ScriptEngine::getInstance()->clearException();
        se::AutoHandleScope scope;
        if (!engine::MainThread::scheduler()) return;
        if (jsb::scriptObjectOf(client) == nullptr) return;
        se::Value arg;
        if (data.empty()) {
            arg.setNull();
        } else {
            arg.setString(data);
        }
        auto it = eventRegistry.find(eventName);
        if (it != eventRegistry.end()) {
            // A copy: the callback may replace its own entry.
            const jsb::AttachedFunction callback = it->second;
            callback.call({arg});
        }
        if (eventName == "disconnect") engine::log("disconnect ... ");
    }

    void dropRoot(SIOClient* client) {
        if (!rooted) return;
        rooted = false;
        if (se::Object* object = jsb::scriptObjectOf(client)) object->unroot();
    }

    // The reference the delegate was made with, given back by the client's
    // close notice, or when it leaves its connection.
    void giveBackCreation() {
        if (!creationHeld) return;
        creationHeld = false;
        releaseSoon();
    }

    void releaseSoon() {
        if (getReferenceCount() == 1) {
            autorelease();
        } else {
            release();
        }
    }

    // Each event's function, kept for the client's script object.
    std::unordered_map<std::string, jsb::AttachedFunction> eventRegistry;
    // The root "connect" put on the script object.
    bool rooted = false;
    bool creationHeld = true;
};

bool argumentCount(const se::ValueArray& args, size_t expected) {
    if (args.size() == expected) return true;
    SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", static_cast<int>(args.size()),
                    static_cast<int>(expected));
    return false;
}

} // namespace

#define SIO_SELF(name)                                                                                                 \
    SIOClient* client = jsb::selfOrReport<SIOClient>(s, jsb::Site{name, __FILE__, __LINE__});                          \
    if (client == nullptr) return false;

// ---- finalizer

static bool SocketIO_finalize(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->_setGarbageCollecting(true);
    auto* delegate = static_cast<JSB_SocketIODelegate*>(client->getDelegate());
    delegate->eventRegistry.clear();
    if (client->getSocket() != nullptr) {
        if (client->isConnected() && !engine->isInCleanup()) {
            client->disconnect();
        } else {
            // The engine is going (exit, restart): no later notice may reach
            // anything, and at exit none would come. Unconnected: nobody can
            // use the endpoint now.
            delegate->rooted = false;
            client->drop();
            delegate->giveBackCreation();
        }
    }
    delegate->releaseSoon();
    client->release();
    engine->_setGarbageCollecting(false);
    return true;
}
JSB_FINALIZER_BODY(socketio, SIOClient, SocketIO_finalize)

// ---- static functions

static bool SocketIO_connect(se::State& s) {
    const se::ValueArray& args = s.args();
    const size_t argc = args.size();
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("JSB SocketIO.connect: Wrong number of arguments");
        return false;
    }
    std::string url;
    seval_to_std_string(args[0], &url);
    // The certificate file comes last; an options object is not read.
    std::string caFilePath;
    if (argc >= 2 && args[argc - 1].isString()) caFilePath = args[argc - 1].toString();
    auto* delegate = new (std::nothrow) JSB_SocketIODelegate();
    if (delegate == nullptr) {
        SE_REPORT_ERROR("SocketIO.connect return nullptr!");
        return false;
    }
    SIOClient* client = SocketIO::connect(url, *delegate, caFilePath);
    if (client == nullptr) {
        delegate->release();
        SE_REPORT_ERROR("SocketIO.connect return nullptr!");
        return false;
    }
    client->retain();
    delegate->retain();
    se::Object* object = se::Object::createObjectWithClass(JSB_INSTALLED_CLASS(socketio, SIOClient));
    // The creation reference becomes the pointer map's.
    object->setPrivateData(client);
    s.rval().setObject(object);
    object->root();
    delegate->rooted = true;
    return true;
}
JSB_STATIC_BODY(socketio, SIOClient, "connect", SocketIO_connect)

static bool SocketIO_close(se::State& s) { return argumentCount(s.args(), 0); }
JSB_STATIC_BODY(socketio, SIOClient, "close", SocketIO_close)

// ---- accessors

static bool SocketIO_getTag(se::State& s) {
    SIO_SELF("SocketIO_getTag")
    s.rval().setString(client->getTag());
    return true;
}

static bool SocketIO_setTag(se::State& s) {
    SIO_SELF("SocketIO_setTag")
    if (!s.args().empty() && s.args()[0].isString()) client->setTag(s.args()[0].toString().c_str());
    return true;
}
JSB_ACCESSOR_BODY(socketio, SIOClient, "tag", SocketIO_getTag, SocketIO_setTag)

// ---- methods

static bool SocketIO_send(se::State& s) {
    SIO_SELF("SocketIO_send")
    if (!argumentCount(s.args(), 1)) return false;
    std::string text;
    seval_to_std_string(s.args()[0], &text);
    client->send(text);
    return true;
}
JSB_METHOD_BODY(socketio, SIOClient, "send", SocketIO_send)

static bool SocketIO_emit(se::State& s) {
    SIO_SELF("SocketIO_emit")
    const se::ValueArray& args = s.args();
    if (args.empty()) return argumentCount(args, 2);
    std::string name, payload;
    seval_to_std_string(args[0], &name);
    if (args.size() >= 2 && !args[1].isNullOrUndefined()) seval_to_std_string(args[1], &payload);
    client->emit(name, payload);
    return true;
}
JSB_METHOD_BODY(socketio, SIOClient, "emit", SocketIO_emit)

static bool SocketIO_disconnect(se::State& s) {
    SIO_SELF("SocketIO_disconnect")
    if (!argumentCount(s.args(), 0)) return false;
    client->disconnect();
    return true;
}
JSB_METHOD_BODY(socketio, SIOClient, "disconnect", SocketIO_disconnect)

static bool SocketIO_on(se::State& s) {
    SIO_SELF("SocketIO_on")
    const se::ValueArray& args = s.args();
    if (!argumentCount(args, 2)) return false;
    std::string name;
    seval_to_std_string(args[0], &name);
    const se::Value& callback = args[1];
    if (!callback.isObject() || !callback.toObject()->isFunction()) return true;
    auto* delegate = static_cast<JSB_SocketIODelegate*>(client->getDelegate());
    // Lives as long as the client's object.
    delegate->eventRegistry.insert_or_assign(
        name, jsb::AttachedFunction(s.thisObject(), callback.toObject(), "__socketioEvent"));
    return true;
}
JSB_METHOD_BODY(socketio, SIOClient, "on", SocketIO_on)

// ---- registration

bool register_all_socketio(se::Object* global) {
    jsb_this_module().installClasses(global);
    if (se::Class* cls = JSB_INSTALLED_CLASS(socketio, SIOClient)) JSBClassRegistry::emplace<SocketIO>(cls);
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
