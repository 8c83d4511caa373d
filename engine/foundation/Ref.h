#pragma once

namespace engine {

// Intrusive, non-atomic reference count: a count changes on one thread at a time.
class Ref {
public:
    void retain() { ++_referenceCount; }

    // Destroys the object when the count reaches 0.
    void release() {
        --_referenceCount;
        if (_referenceCount == 0) {
            delete this;
        }
    }

    // Hands one reference to the current autorelease pool; the count is unchanged.
    Ref* autorelease();

    unsigned int getReferenceCount() const { return _referenceCount; }

    virtual ~Ref();

protected:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    unsigned int _referenceCount;
};

} // namespace engine
