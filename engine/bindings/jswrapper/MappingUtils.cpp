/*
 * Keeps two static hash tables keyed by native address: one gives the script object bound to it,
 * the other just marks the address as present. For each, init makes the table and may be called
 * again without effect, clear empties it but keeps it usable, and destroy frees it. While a table
 * does not exist, lookups answer from a permanently empty one and insertions are refused.
 */
#include "engine/bindings/jswrapper/MappingUtils.h"

#include <new>

namespace se {

namespace {
// Stands in while a map does not exist (before start, after clean-up), so
// lookups need no null checks.
NativePtrToObjectMap::Map& emptyObjectMap() {
    static NativePtrToObjectMap::Map m;
    return m;
}
CtorCreatedNativePtrMap::Map& emptyCtorMap() {
    static CtorCreatedNativePtrMap::Map m;
    return m;
}
} // namespace

NativePtrToObjectMap::Map* NativePtrToObjectMap::s_map = nullptr;

bool NativePtrToObjectMap::init() {
    if (s_map == nullptr) {
        s_map = new (std::nothrow) Map();
        if (s_map != nullptr) s_map->max_load_factor(1.0f);
    }
    return s_map != nullptr;
}

void NativePtrToObjectMap::destroy() {
    // Frees only the table: the entries are raw pointers, so no reference held by an entry is
    // dropped here.
    delete s_map;
    s_map = nullptr;
}

std::pair<NativePtrToObjectMap::Map::iterator, bool> NativePtrToObjectMap::emplace(void* nativeObj, Object* seObj) {
    if (s_map == nullptr) return {emptyObjectMap().end(), false};
    // An address already present keeps its old object: after emplace(p, a), emplace(p, b) returns
    // the entry holding a, and false.
    return s_map->emplace(nativeObj, seObj);
}

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::find(void* nativeObj) {
    // Must be the same empty map that end() uses, since iterators of different containers may not
    // be compared.
    if (s_map == nullptr) return emptyObjectMap().end();
    return s_map->find(nativeObj);
}

// Unlike erase by address, this needs an existing map and an iterator into it that is not end().
// The result is the next entry, so a loop can erase as it goes.
NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::erase(Map::iterator iter) { return s_map->erase(iter); }

size_t NativePtrToObjectMap::erase(void* nativeObj) {
    if (s_map == nullptr) return 0;
    return s_map->erase(nativeObj);
}

void NativePtrToObjectMap::clear() {
    if (s_map != nullptr) s_map->clear();
}

size_t NativePtrToObjectMap::size() { return s_map == nullptr ? 0 : s_map->size(); }

const NativePtrToObjectMap::Map& NativePtrToObjectMap::instance() {
    return s_map == nullptr ? emptyObjectMap() : *s_map;
}

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::end() {
    return s_map == nullptr ? emptyObjectMap().end() : s_map->end();
}

CtorCreatedNativePtrMap::Map* CtorCreatedNativePtrMap::s_map = nullptr;

bool CtorCreatedNativePtrMap::init() {
    if (s_map == nullptr) {
        s_map = new (std::nothrow) Map();
        if (s_map != nullptr) s_map->max_load_factor(1.0f);
    }
    return s_map != nullptr;
}

void CtorCreatedNativePtrMap::destroy() {
    delete s_map;
    s_map = nullptr;
}

std::pair<CtorCreatedNativePtrMap::Map::iterator, bool> CtorCreatedNativePtrMap::emplace(void* nativeObj) {
    if (s_map == nullptr) return {emptyCtorMap().end(), false};
    // The value carries no information; presence of the key is what counts.
    return s_map->emplace(nativeObj, true);
}

CtorCreatedNativePtrMap::Map::iterator CtorCreatedNativePtrMap::find(void* nativeObj) {
    if (s_map == nullptr) return emptyCtorMap().end();
    return s_map->find(nativeObj);
}

CtorCreatedNativePtrMap::Map::iterator CtorCreatedNativePtrMap::erase(Map::iterator iter) { return s_map->erase(iter); }

void CtorCreatedNativePtrMap::clear() {
    if (s_map != nullptr) s_map->clear();
}

size_t CtorCreatedNativePtrMap::size() { return s_map == nullptr ? 0 : s_map->size(); }

CtorCreatedNativePtrMap::Map::iterator CtorCreatedNativePtrMap::end() {
    return s_map == nullptr ? emptyCtorMap().end() : s_map->end();
}

} // namespace se
