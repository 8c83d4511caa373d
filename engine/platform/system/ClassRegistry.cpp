/*
 * Stores the callable classes in two maps, one for class methods and one for instance factories
 * and instance methods, and carries the arguments and result of a call between caller and invoker.
 * A caller finds a method, builds an Invocation from its signature, fills the slots and runs the
 * invoker, then reads the result or the exception. Plain values travel as raw bytes, objects in a
 * separate list under the same index.
 */
#include "engine/platform/system/ClassRegistry.h"

#include <algorithm>

namespace engine {
namespace platform {

// The type code is kept in the text member, where objCType() reads it. The value is held as a
// double whatever its code, so integers are exact up to 2^53.
std::shared_ptr<const BridgeObject> BridgeObject::number(const std::string& objCType, double value) {
    return std::shared_ptr<const BridgeObject>(new BridgeObject(Kind::Number, objCType, value));
}

std::shared_ptr<const BridgeObject> BridgeObject::string(const std::string& utf8) {
    return std::shared_ptr<const BridgeObject>(new BridgeObject(Kind::String, utf8, 0.0));
}

std::shared_ptr<const BridgeObject> BridgeObject::dictionary() {
    return std::shared_ptr<const BridgeObject>(new BridgeObject(Kind::Dictionary, "{}", 0.0));
}

std::shared_ptr<const BridgeObject> BridgeObject::error(const std::string& localizedDescription) {
    return std::shared_ptr<const BridgeObject>(new BridgeObject(Kind::Error, localizedDescription, 0.0));
}

std::shared_ptr<const BridgeObject> BridgeObject::other(const std::string& description) {
    return std::shared_ptr<const BridgeObject>(new BridgeObject(Kind::Other, description, 0.0));
}

// The signature is copied, so the call does not depend on the registry entry staying in place.
Invocation::Invocation(const MethodSignature& signature)
    : _signature(signature), _slots(signature.numberOfArguments(), 0), _objects(signature.numberOfArguments()),
      _returnValue(signature.returnLength, 0) {}

void Invocation::setArgument(size_t index, const void* bytes, size_t size) {
    if (index >= _slots.size()) return;
    // Clearing first keeps bytes of an earlier, wider value from surviving: after an 8-byte
    // argument, a 4-byte one replaces the first four bytes and the rest read as zero.
    _slots[index] = 0;
    std::memcpy(&_slots[index], bytes, std::min(size, sizeof(uint64_t)));
}

void Invocation::getArgument(size_t index, void* out, size_t size) const {
    // Zeroing comes before the range check, so an index past the end gives zeros, and so do bytes
    // beyond the 8 a slot holds.
    std::memset(out, 0, size);
    if (index >= _slots.size()) return;
    std::memcpy(out, &_slots[index], std::min(size, sizeof(uint64_t)));
}

void Invocation::setObjectArgument(size_t index, ObjectRef object) {
    if (index < _objects.size()) _objects[index] = std::move(object);
}

ObjectRef Invocation::objectArgument(size_t index) const { return index < _objects.size() ? _objects[index] : nullptr; }

void Invocation::setReturnValue(const void* bytes, size_t size) {
    std::memcpy(_returnValue.data(), bytes, std::min(size, _returnValue.size()));
}

void Invocation::getReturnValue(void* out, size_t size) const {
    std::memset(out, 0, size);
    std::memcpy(out, _returnValue.data(), std::min(size, _returnValue.size()));
}

// Only records the exception; the invoker runs on until it returns, and a result already set stays
// stored, so callers need to check raised() first.
void Invocation::raise(const std::string& reason) {
    _raised = true;
    _exceptionReason = reason;
}

ClassRegistry& ClassRegistry::instance() {
    // Built at the first use, so code that registers classes during static initialisation finds it
    // ready.
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::addClassMethod(const std::string& className, const std::string& selector, MethodSignature signature,
                                   Invoker invoker) {
    _classes[className][selector] = Method{std::move(signature), std::move(invoker)};
}

void ClassRegistry::setInstanceFactory(const std::string& className, InstanceFactory factory) {
    _instanceSides[className].factory = std::move(factory);
}

void ClassRegistry::addInstanceMethod(const std::string& className, const std::string& selector,
                                      MethodSignature signature, InstanceInvoker invoker) {
    _instanceSides[className].methods[selector] = InstanceMethod{std::move(signature), std::move(invoker)};
}

std::shared_ptr<BridgeInstance> ClassRegistry::createInstance(const std::string& className) const {
    auto side = _instanceSides.find(className);
    // A class that has instance methods but no factory also ends here. What the factory throws
    // passes through to the caller.
    if (side == _instanceSides.end() || !side->second.factory) return nullptr;
    return side->second.factory();
}

const ClassRegistry::InstanceMethod* ClassRegistry::findInstanceMethod(const std::string& className,
                                                                       const std::string& selector) const {
    auto side = _instanceSides.find(className);
    if (side == _instanceSides.end()) return nullptr;
    auto method = side->second.methods.find(selector);
    return method == side->second.methods.end() ? nullptr : &method->second;
}

void ClassRegistry::removeClass(const std::string& className) {
    // Pointers from either find method dangle once their class is removed. Instances already made
    // live on through their shared pointers.
    _classes.erase(className);
    _instanceSides.erase(className);
}

bool ClassRegistry::hasClass(const std::string& className) const {
    return _classes.count(className) != 0 || _instanceSides.count(className) != 0;
}

const ClassRegistry::Method* ClassRegistry::findClassMethod(const std::string& className,
                                                            const std::string& selector) const {
    auto cls = _classes.find(className);
    if (cls == _classes.end()) return nullptr;
    auto method = cls->second.find(selector);
    // Map entries do not move, so the pointer outlasts the adding of other methods; registering
    // the same selector again changes what it points to.
    return method == cls->second.end() ? nullptr : &method->second;
}

} // namespace platform
} // namespace engine
