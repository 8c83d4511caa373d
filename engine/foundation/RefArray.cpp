/*
 * Implements a growable array of Ref pointers as a malloc'ed record with a separate block of
 * slots. Creation sets the capacity and refArrayEnsureExtraCapacity raises it; refArrayAppend
 * stores without a bounds check, so the room must be there first. Removing an item keeps the
 * others in order.
 */
#include "engine/foundation/RefArray.h"

#include "engine/foundation/Ref.h"

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

constexpr int64_t kDefaultCapacity = 7;

RefArray* allocate(int64_t capacity, bool zeroFill) {
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    auto* arr = static_cast<RefArray*>(malloc(sizeof(RefArray)));
    if (arr == nullptr) {
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(Ref*);
    arr->arr = static_cast<Ref**>(zeroFill ? calloc(1, bytes) : malloc(bytes));
    if (arr->arr == nullptr) {
        free(arr);
        return nullptr;
    }
    arr->num = 0;
    arr->max = capacity;
    return arr;
}

} // namespace

RefArray* refArrayCreate(int64_t capacity) { return allocate(capacity, true); }

RefArray* refArrayNew(int64_t capacity) { return allocate(capacity, false); }

void refArrayFree(RefArray*& arr) {
    if (arr == nullptr) {
        return;
    }
    refArrayRemoveAll(arr);
    free(arr->arr);
    free(arr);
    arr = nullptr;
}

void refArrayRemoveAll(RefArray* arr) {
    while (arr->num > 0) {
        // The count drops before the release, so a destructor that looks at the array no longer
        // finds the dying item.
        arr->num--;
        arr->arr[arr->num]->release();
    }
}

bool refArrayEnsureExtraCapacity(RefArray* arr, int64_t extra) {
    int64_t capacity = arr->max;
    // With max 10 and num 10, an extra of 1 gives 20; an extra of 15 goes to 20 and then 40.
    while (capacity < arr->num + extra) {
        capacity *= 2;
    }
    if (capacity == arr->max) {
        return true;
    }
    auto* block = static_cast<Ref**>(realloc(arr->arr, static_cast<size_t>(capacity) * sizeof(Ref*)));
    if (block == nullptr) {
        // A failed realloc leaves the old block valid, so the array keeps its items.
        return false;
    }
    arr->arr = block;
    arr->max = capacity;
    return true;
}

bool refArrayContains(const RefArray* arr, const Ref* object) {
    for (int64_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == object) {
            return true;
        }
    }
    return false;
}

void refArrayAppend(RefArray* arr, Ref* object) {
    object->retain();
    arr->arr[arr->num] = object;
    arr->num++;
}

void refArrayRemoveAt(RefArray* arr, int64_t index, bool releaseObj) {
    if (releaseObj) {
        arr->arr[index]->release();
    }
    arr->num--;
    // With 5 items and index 1, num is now 4 and the 3 items from slot 2 on move down one.
    const int64_t remaining = arr->num - index;
    if (remaining > 0) {
        memmove(&arr->arr[index], &arr->arr[index + 1], static_cast<size_t>(remaining) * sizeof(Ref*));
    }
}

} // namespace engine
