#pragma once

#include <string>
#include <vector>

namespace engine {

class Ref;

// Holds references given up by autorelease() and releases them when drained.
class AutoreleasePool {
public:
    explicit AutoreleasePool(const std::string& name);

    // Takes over one reference of the caller; the pool does not retain.
    void add(Ref* object);

    // Releases everything added since the last drain, in the order added. Objects autoreleased while
    // this runs wait for the next drain.
    void clear();

    const std::string& getName() const { return _name; }

private:
    std::vector<Ref*> _managedObjectArray;
    std::string _name;
};

// Process-wide stack of pools; the last pool pushed is the current one.
class AutoreleasePoolStack {
public:
    // Creates the stack and its first pool, "autorelease pool", on first use.
    static AutoreleasePoolStack* getInstance();

    AutoreleasePool* getCurrentPool() const;
    void push(AutoreleasePool* pool);

private:
    AutoreleasePoolStack();

    static AutoreleasePoolStack* s_singleInstance;

    std::vector<AutoreleasePool*> _releasePoolStack;
};

// Drains the current pool: the end of a frame, of a restart, of a clean-up.
void drainAutoreleasePool();

} // namespace engine
