#pragma once
// The classes scripts may call by class and selector name. Each class method
// is registered with its type encoding (one code per argument and for the
// result) and an invoker that reads typed argument slots and writes the result
// slot. Nothing outside this registry is reachable by name, so scripts (which
// hot update can replace) cannot call arbitrary native code.
//
// Type codes: "i" int32, "q" int64, "s" int16, "I" uint32, "Q" uint64,
// "S" uint16, "f" float, "d" double, "c" int8, "C" uint8, "B" bool,
// "@" object (ObjectRef), "v" void.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {
namespace platform {

// An object handed across the bridge in an "@" slot.
class BridgeObject {
public:
    enum class Kind { Number, String, Dictionary, Error, Other };

    // A boxed number; objCType is the type code of the boxed value.
    static std::shared_ptr<const BridgeObject> number(const std::string& objCType, double value);
    static std::shared_ptr<const BridgeObject> string(const std::string& utf8);
    static std::shared_ptr<const BridgeObject> dictionary();
    // An error, known by its localized description.
    static std::shared_ptr<const BridgeObject> error(const std::string& localizedDescription);
    // Any other object, known to the bridge by its description.
    static std::shared_ptr<const BridgeObject> other(const std::string& description);

    Kind kind() const { return _kind; }
    const std::string& objCType() const { return _text; }
    double doubleValue() const { return _number; }
    bool boolValue() const { return _number != 0.0; }
    // String text, or the description of any other kind.
    const std::string& text() const { return _text; }

private:
    BridgeObject(Kind kind, std::string text, double number) : _kind(kind), _text(std::move(text)), _number(number) {}
    Kind _kind;
    std::string _text;
    double _number;
};

using ObjectRef = std::shared_ptr<const BridgeObject>;

struct MethodSignature {
    // Index 0 is the receiver ("@"), 1 the selector (":"), then the parameters.
    std::vector<std::string> argumentTypes;
    std::string returnType = "v";
    // Bytes of the result; 0 for void.
    size_t returnLength = 0;

    size_t numberOfArguments() const { return argumentTypes.size(); }
};

// One call of a class method: argument slots zero-filled until set, a result
// slot, and the exception the method raised, if any.
class Invocation {
public:
    explicit Invocation(const MethodSignature& signature);

    const MethodSignature& signature() const { return _signature; }

    void setArgument(size_t index, const void* bytes, size_t size);
    void getArgument(size_t index, void* out, size_t size) const;
    void setObjectArgument(size_t index, ObjectRef object);
    ObjectRef objectArgument(size_t index) const;

    template <class T>
    T argument(size_t index) const {
        if constexpr (std::is_same<T, ObjectRef>::value) {
            return objectArgument(index);
        } else {
            T v{};
            getArgument(index, &v, sizeof(T));
            return v;
        }
    }

    // Copies min(size, returnLength) bytes.
    void setReturnValue(const void* bytes, size_t size);
    void getReturnValue(void* out, size_t size) const;
    void setReturnObject(ObjectRef object) { _returnObject = std::move(object); }
    const ObjectRef& returnObject() const { return _returnObject; }

    // Ends the call with an exception instead of a result.
    void raise(const std::string& reason);
    bool raised() const { return _raised; }
    const std::string& exceptionReason() const { return _exceptionReason; }

private:
    MethodSignature _signature;
    std::vector<uint64_t> _slots;
    std::vector<ObjectRef> _objects;
    std::vector<uint8_t> _returnValue;
    ObjectRef _returnObject;
    bool _raised = false;
    std::string _exceptionReason;
};

using Invoker = std::function<void(Invocation&)>;

// An instance of a registered class, made by the class's factory.
class BridgeInstance {
public:
    virtual ~BridgeInstance() = default;
};

// Makes an instance; null when the class's init answers nil. May throw, as an
// init may raise.
using InstanceFactory = std::function<std::shared_ptr<BridgeInstance>()>;
// One instance method: the receiver, then the call.
using InstanceInvoker = std::function<void(BridgeInstance&, Invocation&)>;

template <class T>
struct TypeCode;
#define ENGINE_BRIDGE_TYPE_CODE(T, code)                                                                               \
    template <>                                                                                                        \
    struct TypeCode<T> {                                                                                               \
        static constexpr const char* value = code;                                                                     \
    };
ENGINE_BRIDGE_TYPE_CODE(int32_t, "i")
ENGINE_BRIDGE_TYPE_CODE(int64_t, "q")
ENGINE_BRIDGE_TYPE_CODE(int16_t, "s")
ENGINE_BRIDGE_TYPE_CODE(uint32_t, "I")
ENGINE_BRIDGE_TYPE_CODE(uint64_t, "Q")
ENGINE_BRIDGE_TYPE_CODE(uint16_t, "S")
ENGINE_BRIDGE_TYPE_CODE(float, "f")
ENGINE_BRIDGE_TYPE_CODE(double, "d")
ENGINE_BRIDGE_TYPE_CODE(int8_t, "c")
ENGINE_BRIDGE_TYPE_CODE(uint8_t, "C")
ENGINE_BRIDGE_TYPE_CODE(bool, "B")
ENGINE_BRIDGE_TYPE_CODE(ObjectRef, "@")
ENGINE_BRIDGE_TYPE_CODE(void, "v")
#undef ENGINE_BRIDGE_TYPE_CODE

class ClassRegistry {
public:
    struct Method {
        MethodSignature signature;
        Invoker invoker;
    };

    static ClassRegistry& instance();

    // Adds (or replaces) a class method with an explicit signature.
    void addClassMethod(const std::string& className, const std::string& selector, MethodSignature signature,
                        Invoker invoker);

    // Adds a class method whose encoding follows its C++ type, e.g.
    // addClassMethod<int32_t(int32_t, double)>("Cls", "add:to:", fn).
    template <class Sig, class F>
    void addClassMethod(const std::string& className, const std::string& selector, F fn) {
        addTyped(className, selector, std::function<Sig>(std::move(fn)));
    }

    // Classes may also carry an instance factory and the instance selectors
    // their instances answer.
    void setInstanceFactory(const std::string& className, InstanceFactory factory);
    void addInstanceMethod(const std::string& className, const std::string& selector, MethodSignature signature,
                           InstanceInvoker invoker);
    // Null when the class has no factory or its init answered nil.
    std::shared_ptr<BridgeInstance> createInstance(const std::string& className) const;
    struct InstanceMethod {
        MethodSignature signature;
        InstanceInvoker invoker;
    };
    // Null when instances of the class do not answer the selector.
    const InstanceMethod* findInstanceMethod(const std::string& className, const std::string& selector) const;

    void removeClass(const std::string& className);
    bool hasClass(const std::string& className) const;
    // Null when the class has no class method of that selector.
    const Method* findClassMethod(const std::string& className, const std::string& selector) const;

private:
    template <class R, class... A>
    void addTyped(const std::string& className, const std::string& selector, std::function<R(A...)> fn) {
        MethodSignature sig;
        sig.argumentTypes = {"@", ":", TypeCode<typename std::decay<A>::type>::value...};
        sig.returnType = TypeCode<R>::value;
        if constexpr (std::is_void<R>::value) {
            sig.returnLength = 0;
        } else if constexpr (std::is_same<R, ObjectRef>::value) {
            sig.returnLength = sizeof(void*);
        } else {
            sig.returnLength = sizeof(R);
        }
        addClassMethod(className, selector, std::move(sig),
                       [fn](Invocation& inv) { callTyped<R, A...>(fn, inv, std::index_sequence_for<A...>{}); });
    }

    template <class R, class... A, size_t... I>
    static void callTyped(const std::function<R(A...)>& fn, Invocation& inv, std::index_sequence<I...>) {
        if constexpr (std::is_void<R>::value) {
            fn(inv.argument<typename std::decay<A>::type>(I + 2)...);
        } else if constexpr (std::is_same<R, ObjectRef>::value) {
            inv.setReturnObject(fn(inv.argument<typename std::decay<A>::type>(I + 2)...));
        } else {
            R r = fn(inv.argument<typename std::decay<A>::type>(I + 2)...);
            inv.setReturnValue(&r, sizeof(R));
        }
        (void)inv;
    }

    struct InstanceSide {
        InstanceFactory factory;
        std::map<std::string, InstanceMethod> methods;
    };

    std::map<std::string, std::map<std::string, Method>> _classes;
    std::map<std::string, InstanceSide> _instanceSides;
};

} // namespace platform
} // namespace engine
