// The scripts' XMLHttpRequest: hand-written bodies in the row shape of
// jsb_binding_shape.h, since their argument rules and reports are the class's
// own. Each script object owns its native object's one reference and is
// kept (rooted) in the start's pending table from "onloadstart" to
// "onloadend".
#include "engine/bindings/manual/jsb_xmlhttprequest.h"

#include "engine/bindings/manual/core/PendingCallbacks.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/foundation/Data.h"
#include "engine/network/HttpClient.h"
#include "engine/network/XMLHttpRequest.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using engine::XMLHttpRequest;

JSB_MODULE_ROWS()
JSB_CLASS(xmlhttprequest, XMLHttpRequest, XMLHttpRequest, "XMLHttpRequest", void)

namespace {

// Calls the script object's property `name` when it is a function.
void deliver(const se::Value& target, const char* name) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Events can arrive while the engine is going, or after the pending table has lost the object.
    // The engine is checked before any handle is opened; a target that is no object ends the
    // delivery.
    if (!engine->isValid() || !target.isObject()) return;
    engine->clearException();
    se::AutoHandleScope scope;
    se::Object* object = target.toObject();
    se::Value handler;
    // The handler gets no arguments, only the object as this. A missing handler is normal and is
    // not reported, unlike in the WebSocket's dispatch.
    if (object->getProperty(name, &handler) && handler.isObject() && handler.toObject()->isFunction())
        handler.toObject()->call(se::EmptyValueArray, object);
    engine->clearException();
}

// The script object as the events reach it. Outside a load they come from
// the script's own calls (open, abort) and go to the object itself. A load
// keeps it in the start's pending table from "onloadstart" to "onloadend",
// rooted there; what the load delivers later finds it by that id, so a
// delivery after the start went reaches nothing. A send made inside
// "onloadend" starts the next load before the last one ends.
struct Receiver {
    se::Value self; // not rooted; dropped at finalize with the callbacks
    // Id in the pending table; 0 means the object is not kept there.
    uint64_t kept = 0;
    // Loads begun and not yet ended; above 1 only while loads overlap.
    unsigned loads = 0;

    // While a load runs, the object is looked up by id and never taken from self, because the
    // table may have been emptied with its start.
    se::Value target() const { return kept != 0 ? jsb::PendingCallbacks::findInStart(kept) : self; }
    void loadStarted() {
        // Only the first of overlapping loads makes an entry. A send inside "onloadend" takes the
        // count from 1 to 2, the end of the old load takes it back to 1, and the entry stays until
        // the new load ends.
        if (loads++ == 0) kept = jsb::PendingCallbacks::keepInStart(self);
    }
    void loadEnded() {
        // An end without a start is ignored, which also keeps the unsigned count from wrapping
        // below 0.
        if (loads == 0 || --loads > 0) return;
        if (kept != 0) jsb::PendingCallbacks::takeFromStart(kept);
        kept = 0;
    }
};

// All callbacks share one receiver, which lives until the last of them is cleared. It holds the
// object without a root: a root here would keep the object alive for good, as the callbacks are
// cleared only in its finalizer.
void bindEvents(XMLHttpRequest* xhr, se::Object* object) {
    auto receiver = std::make_shared<Receiver>();
    receiver->self.setObject(object);
    xhr->onloadstart = [receiver] {
        // Kept first, delivered second: the handler must already find the object by id, and it is
        // rooted while the handler runs.
        receiver->loadStarted();
        deliver(receiver->target(), "onloadstart");
    };
    xhr->onloadend = [receiver] {
        // The other way round than at the start: the object stays kept until its last handler has
        // returned.
        deliver(receiver->target(), "onloadend");
        receiver->loadEnded();
    };
    // Ends the count for a load that finishes without an event for the script; otherwise the
    // object would stay rooted.
    xhr->onquietend = [receiver] { receiver->loadEnded(); };
    // Makes a callback for one handler name. Only the pointer to the name is stored, so it has to
    // be a literal or live as long.
    const auto event = [receiver](const char* name) { return [receiver, name] { deliver(receiver->target(), name); }; };
    xhr->onload = event("onload");
    xhr->onreadystatechange = event("onreadystatechange");
    xhr->onabort = event("onabort");
    xhr->onerror = event("onerror");
    xhr->ontimeout = event("ontimeout");
}

// Must list every callback bindEvents sets. One left over could still fire on a native object that
// outlives its script object, and would reach for a self that is gone.
void unbindEvents(XMLHttpRequest* xhr) {
    for (std::function<void()>* event : {&xhr->onloadstart, &xhr->onloadend, &xhr->onquietend, &xhr->onload,
                                         &xhr->onreadystatechange, &xhr->onabort, &xhr->onerror, &xhr->ontimeout})
        *event = nullptr;
}

// No transfer of a start (requests, web-view loads) outlives it.
struct StartTransfers final : se::StartState::Piece {
    // Runs when the start gives up its script values, so that no transfer is left to report into
    // the next one.
    void releaseScriptValues() override { engine::network::HttpClient::getInstance()->cancelAll(); }
};

// The result of the conversion is not checked: where it writes nothing, the text is empty.
std::string text(const se::Value& v) {
    std::string out;
    seval_to_std_string(v, &out);
    return out;
}

} // namespace

#define XHR_METHOD(scriptName, body) JSB_METHOD_BODY(xmlhttprequest, XMLHttpRequest, scriptName, body)

#define XHR_GETTER(scriptName, getter) JSB_GETTER_BODY(xmlhttprequest, XMLHttpRequest, scriptName, getter)

#define XHR_ACCESSOR(scriptName, getter, setter)                                                                       \
    JSB_ACCESSOR_BODY(xmlhttprequest, XMLHttpRequest, scriptName, getter, setter)

// Declares xhr from the script's this, or leaves the body with false after a report. Like WS_SELF
// it relies on a parameter called s.
#define XHR_SELF(name)                                                                                                 \
    XMLHttpRequest* xhr = jsb::selfOrReport<XMLHttpRequest>(s, jsb::Site{name, __FILE__, __LINE__});                   \
    if (xhr == nullptr) return false;

// ---- constructor and finalizer

static bool XMLHttpRequest_finalize(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    std::printf("XMLHttpRequest_finalize, %p ... \n", static_cast<void*>(xhr));
    // Comes before the release, since a holder other than the script object may keep the native
    // object alive and running after this.
    unbindEvents(xhr);
    // The last reference goes through the autorelease pool, so the delete does not happen inside
    // the collector. With more than one, this gives back only the script object's share.
    if (xhr->getReferenceCount() == 1) {
        xhr->autorelease();
    } else {
        xhr->release();
    }
    return true;
}

static bool XMLHttpRequest_constructor(se::State& s) {
    // Arguments are ignored. The reference from new becomes the script object's and is given back
    // in the finalizer; no retain is added here.
    auto* xhr = new XMLHttpRequest();
    s.thisObject()->setPrivateData(xhr);
    bindEvents(xhr, s.thisObject());
    return true;
}
JSB_CUSTOM_CONSTRUCTOR(xmlhttprequest, XMLHttpRequest, XMLHttpRequest_constructor, XMLHttpRequest_finalize)

// ---- methods

static bool XMLHttpRequest_open(se::State& s) {
    XHR_SELF("XMLHttpRequest_open")
    const se::ValueArray& args = s.args();
    // Method and URL are required. Further arguments, such as the async flag, are accepted and not
    // read.
    if (args.size() < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", static_cast<int>(args.size()));
        return false;
    }
    s.rval().setBoolean(xhr->open(text(args[0]), text(args[1])));
    return true;
}
XHR_METHOD("open", XMLHttpRequest_open)

static bool XMLHttpRequest_abort(se::State& s) {
    XHR_SELF("XMLHttpRequest_abort")
    xhr->abort();
    return true;
}
XHR_METHOD("abort", XMLHttpRequest_abort)

static bool XMLHttpRequest_send(se::State& s) {
    XHR_SELF("XMLHttpRequest_send")
    const se::ValueArray& args = s.args();
    // No argument, null and undefined all mean a request without a body.
    if (args.empty() || args[0].isNullOrUndefined()) {
        xhr->sendRequest();
        return true;
    }
    const se::Value& body = args[0];
    if (body.isString()) {
        xhr->sendString(body.toString());
        return true;
    }
    if (body.isObject()) {
        uint8_t* bytes = nullptr;
        size_t length = 0;
        se::Object* object = body.toObject();
        // Each kind is tested before its data is fetched, and a failed fetch counts as no match.
        // An object that passes neither test is refused below, so plain objects are not turned
        // into text.
        if ((object->isTypedArray() && object->getTypedArrayData(&bytes, &length)) ||
            (object->isArrayBuffer() && object->getArrayBufferData(&bytes, &length))) {
            // The bytes are copied because the pointer leads into the script's buffer, which the
            // script may change or drop once send returns.
            engine::Data data;
            data.copy(bytes, static_cast<int64_t>(length));
            xhr->sendBinary(data);
            return true;
        }
        SE_REPORT_ERROR("args[0] isn't a typed array or an array buffer");
        return false;
    }
    // Null, strings and objects are dealt with above; what is left is reported as a number or a
    // boolean.
    SE_REPORT_ERROR("args[0] type: %s isn't supported!", body.isNumber() ? "number" : "boolean");
    return false;
}
XHR_METHOD("send", XMLHttpRequest_send)

static bool XMLHttpRequest_setRequestHeader(se::State& s) {
    XHR_SELF("XMLHttpRequest_setRequestHeader")
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", static_cast<int>(args.size()));
        return false;
    }
    xhr->setRequestHeader(text(args[0]), text(args[1]));
    return true;
}
XHR_METHOD("setRequestHeader", XMLHttpRequest_setRequestHeader)

static bool XMLHttpRequest_getAllResponseHeaders(se::State& s) {
    XHR_SELF("XMLHttpRequest_getAllResponseHeaders")
    s.rval().setString(xhr->getAllResponseHeaders());
    return true;
}
XHR_METHOD("getAllResponseHeaders", XMLHttpRequest_getAllResponseHeaders)

// The misspelt name is what reports have always printed.
static bool XMLHttpRequest_getResonpseHeader(se::State& s) {
    XHR_SELF("XMLHttpRequest_getResonpseHeader")
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        // The branch is reached only without arguments, so the count printed is a fixed 0.
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting > 0", 0);
        return false;
    }
    s.rval().setString(xhr->getResponseHeader(text(args[0])));
    return true;
}
XHR_METHOD("getResponseHeader", XMLHttpRequest_getResonpseHeader)

static bool XMLHttpRequest_overrideMimeType(se::State& s) {
    // Anything but a string is ignored without a report, and the type stays as it was.
    XHR_SELF("XMLHttpRequest_overrideMimeType")
    if (!s.args().empty() && s.args()[0].isString()) xhr->overrideMimeType(s.args()[0].toString());
    return true;
}
XHR_METHOD("overrideMimeType", XMLHttpRequest_overrideMimeType)

// ---- accessors

static bool XMLHttpRequest_getMIMEType(se::State& s) {
    XHR_SELF("XMLHttpRequest_getMIMEType")
    s.rval().setString(xhr->getMimeType());
    return true;
}
XHR_GETTER("__mimeType", XMLHttpRequest_getMIMEType)

static bool XMLHttpRequest_getReadyState(se::State& s) {
    XHR_SELF("XMLHttpRequest_getReadyState")
    s.rval().setInt32(static_cast<int32_t>(xhr->getReadyState()));
    return true;
}
XHR_GETTER("readyState", XMLHttpRequest_getReadyState)

static bool XMLHttpRequest_getStatus(se::State& s) {
    XHR_SELF("XMLHttpRequest_getStatus")
    s.rval().setInt32(xhr->getStatus());
    return true;
}
XHR_GETTER("status", XMLHttpRequest_getStatus)

static bool XMLHttpRequest_getStatusText(se::State& s) {
    XHR_SELF("XMLHttpRequest_getStatusText")
    s.rval().setString(xhr->getStatusText());
    return true;
}
XHR_GETTER("statusText", XMLHttpRequest_getStatusText)

static bool XMLHttpRequest_getResponseText(se::State& s) {
    XHR_SELF("XMLHttpRequest_getResponseText")
    s.rval().setString(xhr->getResponseText());
    return true;
}
XHR_GETTER("responseText", XMLHttpRequest_getResponseText)

static bool XMLHttpRequest_getResponseXML(se::State& s) {
    // No XML document is ever built; scripts that test this property read null.
    XHR_SELF("XMLHttpRequest_getResponseXML")
    s.rval().setNull();
    return true;
}
XHR_GETTER("responseXML", XMLHttpRequest_getResponseXML)

static bool XMLHttpRequest_getResponse(se::State& s) {
    XHR_SELF("XMLHttpRequest_getResponse")
    using Type = XMLHttpRequest::ResponseType;
    // Text is answered in every state, so a script can read it before the load is done. The other
    // types give null until DONE.
    if (xhr->getResponseType() == Type::TEXT) {
        s.rval().setString(xhr->getResponseText());
        return true;
    }
    if (xhr->getReadyState() != XMLHttpRequest::ReadyState::DONE) {
        s.rval().setNull();
        return true;
    }
    if (xhr->getResponseType() == Type::ARRAY_BUFFER) {
        const engine::Data& data = xhr->getResponseData();
        se::Object* buffer = se::Object::createArrayBufferObject(data.getBytes(), static_cast<size_t>(data.getSize()));
        // A buffer that could not be made reads as null and is not an error for the script. Each
        // read builds a new buffer, so two reads are not the same object.
        if (buffer == nullptr) {
            s.rval().setNull();
            return true;
        }
        s.rval().setObject(buffer);
        // Gives back the reference from creation, after the return value has taken the object. The
        // other order could free it in between.
        buffer->decRef();
        return true;
    }
    if (xhr->getResponseType() == Type::JSON) {
        // The text is parsed at each read, so a script that needs the result often should keep it.
        // Text that gives no object reads as null.
        se::Object* parsed = se::Object::createJSONObject(xhr->getResponseText());
        if (parsed == nullptr) {
            s.rval().setNull();
            return true;
        }
        s.rval().setObject(parsed);
        parsed->decRef();
        return true;
    }
    // Reached by a finished request whose type has no form here, such as the document type.
    jsb::reportPrecondition(__FILE__, __LINE__, "XMLHttpRequest_getResponse", "Invalid response type");
    return false;
}
XHR_GETTER("response", XMLHttpRequest_getResponse)

static bool XMLHttpRequest_getTimeout(se::State& s) {
    XHR_SELF("XMLHttpRequest_getTimeout")
    s.rval().setUlong(xhr->getTimeout());
    return true;
}

static bool XMLHttpRequest_setTimeout(se::State& s) {
    XHR_SELF("XMLHttpRequest_setTimeout")
    uint64_t ms = 0;
    // A value that cannot be converted fails the setter, and the earlier timeout stays in force.
    if (!seval_to_ulong(s.args()[0], &ms)) {
        jsb::reportPrecondition(__FILE__, __LINE__, "XMLHttpRequest_setTimeout", "args[0] isn't a number");
        return false;
    }
    // Only a warning: 49 prints it, 50 does not, and both are then set. The message has no line
    // end, hence the flush.
    if (ms < 50) {
        std::fprintf(stderr, "The timeout value (%lu ms) is too small, please note that timeout unit is milliseconds!",
                     static_cast<unsigned long>(ms));
        std::fflush(stderr);
    }
    xhr->setTimeout(ms);
    return true;
}
XHR_ACCESSOR("timeout", XMLHttpRequest_getTimeout, XMLHttpRequest_setTimeout)

namespace {
struct ResponseTypeName {
    const char* name;
    XMLHttpRequest::ResponseType type;
};
// Read in both directions: the setter goes from name to type, the getter from type to name. A new
// type needs its row here to be accepted by the setter.
const ResponseTypeName kResponseTypes[] = {
    {"text", XMLHttpRequest::ResponseType::TEXT},
    {"arraybuffer", XMLHttpRequest::ResponseType::ARRAY_BUFFER},
    {"json", XMLHttpRequest::ResponseType::JSON},
    {"document", XMLHttpRequest::ResponseType::DOCUMENT},
};
} // namespace

static bool XMLHttpRequest_getResponseType(se::State& s) {
    // With no match the return value stays unset. The loop runs on after a hit, which is harmless
    // as each type has one row.
    XHR_SELF("XMLHttpRequest_getResponseType")
    // The document type has no script name here: it reads as undefined.
    for (const ResponseTypeName& entry : kResponseTypes)
        if (entry.type == xhr->getResponseType() && entry.type != XMLHttpRequest::ResponseType::DOCUMENT)
            s.rval().setString(entry.name);
    return true;
}

static bool XMLHttpRequest_setResponseType(se::State& s) {
    XHR_SELF("XMLHttpRequest_setResponseType")
    const std::string name = text(s.args()[0]);
    // Names are compared exactly: "json" is accepted, "JSON" is reported and leaves the type as it
    // was. "document" can be set here although the getter gives no name for it.
    for (const ResponseTypeName& entry : kResponseTypes) {
        if (name == entry.name) {
            xhr->setResponseType(entry.type);
            return true;
        }
    }
    jsb::reportPrecondition(__FILE__, __LINE__, "XMLHttpRequest_setResponseType", "The response type isn't supported!");
    return false;
}
XHR_ACCESSOR("responseType", XMLHttpRequest_getResponseType, XMLHttpRequest_setResponseType)

static bool XMLHttpRequest_getWithCredentials(se::State&) {
    // Only prints a note. No value is set, so the script reads undefined.
    std::printf("XMLHttpRequest.withCredentials isn't implemented on JSB!");
    std::fflush(stdout);
    return true;
}
XHR_GETTER("withCredentials", XMLHttpRequest_getWithCredentials)

// ---- registration

bool register_all_xmlhttprequest(se::Object* global) {
    jsb_this_module().installClasses(global);
    // The piece itself is not used here: asking for it ties StartTransfers to the current start,
    // whose end then cancels the transfers. This has to be done again for every start, so it
    // belongs in the registration.
    se::StartState::current()->get<StartTransfers>();
    return true;
}
