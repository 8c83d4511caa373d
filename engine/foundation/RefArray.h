#pragma once

#include <cstdint>

namespace engine {

class Ref;

// A small growable array of Ref pointers. Appending retains; removal can release.
struct RefArray {
    int64_t num;
    int64_t max;
    Ref** arr;
};

// Capacity 0 means 7. Null when out of memory.
RefArray* refArrayCreate(int64_t capacity);
// Releases every item, frees the array and nulls the caller's pointer.
void refArrayFree(RefArray*& arr);
// Releases items from the last to the first; the array stays, empty.
void refArrayRemoveAll(RefArray* arr);
// Doubles the capacity until `extra` more items fit; false when out of memory.
bool refArrayEnsureExtraCapacity(RefArray* arr, int64_t extra);
bool refArrayContains(const RefArray* arr, const Ref* object);
// Retains and stores at the end; the caller ensures room first.
void refArrayAppend(RefArray* arr, Ref* object);
void refArrayRemoveAt(RefArray* arr, int64_t index, bool releaseObj);
// The same record for plain pointers: nothing is retained and the block is not zero-filled.
RefArray* refArrayNew(int64_t capacity);

} // namespace engine
