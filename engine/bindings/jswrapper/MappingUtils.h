#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace se {

class Object;

// Each bound native object's one script object. An entry holds the reference
// its object's creator held.
class NativePtrToObjectMap final {
public:
    using Map = std::unordered_map<void*, Object*>;

    static bool init();
    static void destroy();
    static std::pair<Map::iterator, bool> emplace(void* nativeObj, Object* seObj);
    static Map::iterator find(void* nativeObj);
    static Map::iterator erase(Map::iterator iter);
    static size_t erase(void* nativeObj);
    static void clear();
    static size_t size();
    static const Map& instance();
    static Map::iterator end();

private:
    static Map* s_map;
};

// Native objects without reference count that a script constructor created,
// which the class's finalizer deletes.
class CtorCreatedNativePtrMap final {
public:
    using Map = std::unordered_map<void*, bool>;

    static bool init();
    static void destroy();
    static std::pair<Map::iterator, bool> emplace(void* nativeObj);
    static Map::iterator find(void* nativeObj);
    static Map::iterator erase(Map::iterator iter);
    static void clear();
    static size_t size();
    static Map::iterator end();

private:
    static Map* s_map;
};

} // namespace se
