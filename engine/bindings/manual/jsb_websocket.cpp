// The scripts' WebSocket: hand-written bodies in the row shape of
// jsb_binding_shape.h. Each script object wraps one native WebSocket and has
// one delegate that calls its "on..." handlers. The object is rooted from
// construction to its close event; the delegate lets go of it then too, so a
// closed socket is collected like any other object. When the engine goes
// (exit, restart) a socket still open is dropped with everything it holds.
#include "engine/bindings/manual/jsb_websocket.h"

#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Ref.h"
#include "engine/network/WebSocket.h"

#include <memory>
#include <string>
#include <vector>

using engine::network::WebSocket;

JSB_MODULE_ROWS()
JSB_CLASS(websocket, WebSocket, WebSocket, "WebSocket", void)

namespace {

// Socket and delegate each carry two references after construction: one from new, which the
// finalizer gives back, and one from retain, which the close event gives back. Whichever comes
// first leaves the other's reference in place, except that a finalizer running before the close
// event gives back both.
class JSB_WebSocketDelegate : public engine::Ref, public WebSocket::Delegate {
public:
    void onOpen(WebSocket* ws) override {
        se::AutoHandleScope scope;
        se::Object* object = begin(ws);
        if (object == nullptr) return;
        // Set before the handler runs, so "onopen" already reads the agreed protocol in place of
        // the empty string from the constructor.
        object->setProperty("protocol", se::Value(ws->getProtocol()));
        se::ScopedObjectRoot event(eventObject("open", object));
        dispatch("onopen", event.get(), object);
    }

    void onMessage(WebSocket* ws, const WebSocket::Data& data) override {
        se::AutoHandleScope scope;
        se::Object* object = begin(ws);
        if (object == nullptr) return;
        se::ScopedObjectRoot event(eventObject("message", object));
        if (data.isBinary) {
            // The buffer is held by its own root until the event refers to it; otherwise a
            // collection in between could take it.
            se::ScopedObjectRoot buffer(arrayBuffer(data));
            event->setProperty("data", se::Value(buffer.get()));
        } else {
            // Text ends at its first NUL (an empty message is "").
            event->setProperty("data", se::Value(std::string(data.bytes)));
        }
        dispatch("onmessage", event.get(), object);
    }

    void onError(WebSocket* ws, const WebSocket::ErrorCode&) override {
        se::AutoHandleScope scope;
        se::Object* object = begin(ws);
        if (object == nullptr) return;
        se::ScopedObjectRoot event(eventObject("error", object));
        dispatch("onerror", event.get(), object);
        // Gives back only the constructor's root. The delegate's root and the references of the
        // close event stay until onClose, where the second dropRoot then does nothing.
        dropRoot(object);
    }

    void onClose(WebSocket* ws) override {
        se::AutoHandleScope scope;
        se::ScriptEngine::getInstance()->clearException();
        // Without a scheduler the engine is going. Nothing is given back and closePending stays
        // true, which sends the finalizer down its branch that drops both references.
        if (!engine::MainThread::scheduler()) return;
        se::Object* object = jsb::scriptObjectOf(ws);
        // The script object may be gone already. Then no handler is called, but the references
        // below are still given back.
        if (object != nullptr) {
            se::ScopedObjectRoot event(eventObject("close", object));
            dispatch("onclose", event.get(), object);
            dropRoot(object);
            // Undoes the attachObject of WebSocket_close. It also runs when the script never
            // called close and the connection ended by itself.
            se::ScriptEngine::getInstance()->getGlobalObject()->detachObject(object);
        }
        // The order matters: the member and the flag are settled first, because the releases may
        // free the objects they belong to. The delegate's own release comes last, and no member
        // may be touched after it.
        jsDelegate.setUndefined();
        closePending = false;
        ws->release();
        release();
    }

    // The script object, rooted while the delegate holds it.
    se::Value jsDelegate;
    // The constructor's own root, given back by the error or close event.
    bool constructorRoot = true;
    // The close event still holds a reference to the socket and to this.
    bool closePending = true;

private:
    // Shared start of the open, message and error events. Drops an exception left by earlier
    // script code, then returns null, meaning do nothing, when the engine is going or the socket
    // has no script object any more.
    se::Object* begin(WebSocket* ws) {
        se::ScriptEngine::getInstance()->clearException();
        if (!engine::MainThread::scheduler()) return nullptr;
        return jsb::scriptObjectOf(ws);
    }

    // The script's buffer is the received bytes themselves: it keeps them
    // alive instead of copying them. Bytes nobody holds are copied.
    static se::Object* arrayBuffer(const WebSocket::Data& data) {
        // A length of zero or less becomes an empty buffer: -1 cast straight to size_t would be a
        // huge size.
        if (data.len <= 0 || !data.buffer)
            return se::Object::createArrayBufferObject(data.bytes, data.len > 0 ? static_cast<size_t>(data.len) : 0);
        // A shared_ptr on the heap counts as one more owner of the received vector. The engine
        // calls the deleter when it is done with the buffer, and only then does this share go.
        auto* held = new std::shared_ptr<std::vector<uint8_t>>(data.buffer);
        return se::Object::createExternalArrayBufferObject(
            data.bytes, static_cast<size_t>(data.len),
            [](void*, size_t, void* hint) { delete static_cast<std::shared_ptr<std::vector<uint8_t>>*>(hint); }, held);
    }

    // The result is not rooted; callers put it into a ScopedObjectRoot at once.
    static se::Object* eventObject(const char* type, se::Object* target) {
        se::Object* event = se::Object::createPlainObject();
        event->setProperty("type", se::Value(type));
        event->setProperty("target", se::Value(target));
        return event;
    }

    // The handler is looked up anew for each event, so a script may set or replace it at any time.
    // A missing one is only logged. An exception thrown by the handler is cleared at the end, so
    // that the caller's clean-up goes on in a clean engine state.
    void dispatch(const char* name, se::Object* event, se::Object* target) {
        se::AutoHandleScope scope;
        se::Value handler;
        if (jsDelegate.isObject() && jsDelegate.toObject()->getProperty(name, &handler) && handler.isObject() &&
            handler.toObject()->isFunction()) {
            se::ValueArray args{se::Value(event)};
            handler.toObject()->call(args, target);
        } else {
            SE_REPORT_ERROR("Can't get %s function!", name);
        }
        se::ScriptEngine::getInstance()->clearException();
    }

    // The flag makes this safe to call twice: after an error followed by a close, the object is
    // unrooted once.
    void dropRoot(se::Object* object) {
        if (!constructorRoot) return;
        constructorRoot = false;
        object->unroot();
    }
};

} // namespace

// Declares ws and leaves the enclosing body with false when this wraps no socket. It needs a
// parameter called s and belongs at the top of a body, before anything that would need undoing.
#define WS_SELF(name)                                                                                                  \
    WebSocket* ws = jsb::selfOrReport<WebSocket>(s, jsb::Site{name, __FILE__, __LINE__});                              \
    if (ws == nullptr) return false;

// ---- constructor and finalizer

static bool WebSocket_finalize(se::State& s) {
    auto* ws = static_cast<WebSocket*>(s.nativeThisObject());
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Marks the engine as collecting while native objects are torn down. Each return below has to
    // switch it off again.
    engine->_setGarbageCollecting(true);
    auto* delegate = static_cast<JSB_WebSocketDelegate*>(ws->getDelegate());
    if (delegate != nullptr && delegate->closePending) {
        // Finalized before its close event, as the engine goes: no event may
        // reach anything any more. The socket goes now, which drops the
        // connection, with the references the close event would give back.
        delegate->closePending = false;
        delegate->jsDelegate.setUndefined();
        // Both counts go from 2 to 0: one release for new, one for the constructor's retain. The
        // socket goes first because it still points at the delegate.
        ws->release();
        ws->release();
        delegate->release();
        delegate->release();
        engine->_setGarbageCollecting(false);
        return true;
    }
    if (ws->getReadyState() != WebSocket::State::CLOSED) ws->closeAsync();
    if (delegate != nullptr) {
        // A close event after this finds no script object to call.
        delegate->jsDelegate.setUndefined();
        delegate->release();
    }
    // The last reference is handed to the autorelease pool, so the socket is deleted later and not
    // in the middle of the collector's work. With other holders left, a plain release cannot
    // delete it.
    if (ws->getReferenceCount() == 1) {
        ws->autorelease();
    } else {
        ws->release();
    }
    engine->_setGarbageCollecting(false);
    return true;
}

static bool WebSocket_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1<= and <=3", argc);
        return false;
    }
    std::string url;
    seval_to_std_string(args[0], &url);
    std::vector<std::string> protocols;
    std::string caFilePath;
    // The second argument may be an array of names or a single name. Any other kind leaves the
    // list empty without an error.
    if (argc >= 2) {
        const se::Value& list = args[1];
        if (list.isObject() && list.toObject()->isArray()) {
            uint32_t length = 0;
            if (!list.toObject()->getArrayLength(&length)) {
                SE_REPORT_ERROR("getArrayLength failed!");
                return false;
            }
            for (uint32_t i = 0; i < length; ++i) {
                se::Value element;
                // An element that cannot be read is skipped, so the list may be shorter than the
                // script's array.
                if (!list.toObject()->getArrayElement(i, &element)) continue;
                std::string text;
                seval_to_std_string(element, &text);
                protocols.push_back(text);
            }
        } else if (list.isString()) {
            protocols.push_back(list.toString());
        }
        if (argc == 3) seval_to_std_string(args[2], &caFilePath);
    }
    auto* ws = new (std::nothrow) WebSocket();
    auto* delegate = new (std::nothrow) JSB_WebSocketDelegate();
    // On failure each object still has only the reference from new, so one release frees it.
    // Nothing is bound to the script object before this point, and so nothing has to be unbound.
    // With one argument init gets no list at all, with two or more at least an empty one.
    if (ws == nullptr || delegate == nullptr ||
        !ws->init(*delegate, url, argc >= 2 ? &protocols : nullptr, caFilePath)) {
        if (ws != nullptr) ws->release();
        if (delegate != nullptr) delegate->release();
        SE_REPORT_ERROR("WebSocket init failed!");
        return false;
    }
    se::Object* object = s.thisObject();
    delegate->jsDelegate.setObject(object, true);
    // The second references, held for the close event. They are taken only after init succeeded,
    // as a failed socket gives back just one.
    ws->retain();
    delegate->retain();
    // Both spellings get the argument as the script passed it, not the converted string.
    object->setProperty("url", args[0]);
    object->setProperty("URL", args[0]);
    object->setProperty("protocol", se::Value(""));
    object->setPrivateData(ws);
    // A root besides the one jsDelegate holds. constructorRoot stands for this one, and dropRoot
    // gives it back.
    object->root();
    return true;
}
JSB_CUSTOM_CONSTRUCTOR(websocket, WebSocket, WebSocket_constructor, WebSocket_finalize)

// ---- methods

static bool WebSocket_send(se::State& s) {
    WS_SELF("WebSocket_send")
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1", static_cast<int>(args.size()));
        return false;
    }
    const se::Value& message = args[0];
    // A string goes to the string overload. From an object the raw bytes are fetched, as an
    // ArrayBuffer or as a typed array, and go to the overload with pointer and length.
    if (message.isString()) {
        ws->send(message.toString());
    } else if (message.isObject()) {
        uint8_t* bytes = nullptr;
        size_t length = 0;
        se::Object* object = message.toObject();
        if (object->isArrayBuffer()) {
            object->getArrayBufferData(&bytes, &length);
        } else if (object->isTypedArray()) {
            object->getTypedArrayData(&bytes, &length);
        }
        ws->send(bytes, static_cast<unsigned int>(length));
    }
    return true;
}
JSB_METHOD_BODY(websocket, WebSocket, "send", WebSocket_send)

static bool WebSocket_close(se::State& s) {
    WS_SELF("WebSocket_close")
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        ws->closeAsync();
    } else if (args.size() == 1) {
        // A single argument can be the reason or the code: "bye" closes with code 1005 and reason
        // "bye", while 4000 closes with code 4000 and reason "no_reason".
        if (args[0].isString()) {
            ws->closeAsync(1005, args[0].toString());
        } else if (args[0].isNumber()) {
            ws->closeAsync(args[0].toInt32(), "no_reason");
        }
    } else if (args.size() == 2) {
        std::string reason;
        seval_to_std_string(args[1], &reason);
        ws->closeAsync(args[0].toInt32(), reason);
    }
    // Kept alive until the close event.
    se::ScriptEngine::getInstance()->getGlobalObject()->attachObject(s.thisObject());
    return true;
}
JSB_METHOD_BODY(websocket, WebSocket, "close", WebSocket_close)

// ---- accessors

static bool WebSocket_getReadyState(se::State& s) {
    // Returns the enum's own number, the same one the constants below publish, so comparing
    // readyState with WebSocket.OPEN works.
    WS_SELF("WebSocket_getReadyState")
    s.rval().setInt32(static_cast<int32_t>(ws->getReadyState()));
    return true;
}
JSB_GETTER_BODY(websocket, WebSocket, "readyState", WebSocket_getReadyState)

static bool WebSocket_getBufferedAmount(se::State& s) {
    WS_SELF("WebSocket_getBufferedAmount")
    s.rval().setUint32(ws->getBufferedAmount());
    return true;
}
JSB_GETTER_BODY(websocket, WebSocket, "bufferedAmount", WebSocket_getBufferedAmount)

static bool WebSocket_getExtensions(se::State& s) {
    WS_SELF("WebSocket_getExtensions")
    s.rval().setString(ws->getExtensions());
    return true;
}
JSB_GETTER_BODY(websocket, WebSocket, "extensions", WebSocket_getExtensions)

// The state constants, on the prototype and on the constructor.
JSB_CONSTANT(websocket, WebSocket, "CONNECTING", WebSocket_getCONNECTING, WebSocket::State::CONNECTING)
JSB_CONSTANT(websocket, WebSocket, "CLOSING", WebSocket_getCLOSING, WebSocket::State::CLOSING)
JSB_CONSTANT(websocket, WebSocket, "OPEN", WebSocket_getOPEN, WebSocket::State::OPEN)
JSB_CONSTANT(websocket, WebSocket, "CLOSED", WebSocket_getCLOSED, WebSocket::State::CLOSED)

// ---- registration

bool register_all_websocket(se::Object* global) {
    jsb_this_module().installClasses(global);
    // An exception left over from installing the class must not show up in whatever runs next.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
