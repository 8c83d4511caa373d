#pragma once

#include "engine/dragonbones/runtime/model/DragonBonesData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

// Runtime objects alive and not waiting in a pool.
std::size_t objectsInUse();

// A checked-in fixture's bytes ("" when missing).
std::string readFixture(const std::string& name);

// A data object that goes back to the pool when the test ends.
struct DataReturner {
    void operator()(dragonBones::DragonBonesData* data) const {
        if (data != nullptr) data->returnToPool();
    }
};
using DataHandle = std::unique_ptr<dragonBones::DragonBonesData, DataReturner>;

// Through the parsers directly.
DataHandle parseJson(const std::string& text, float scale = 1.0f);
DataHandle parseBinary(const std::string& bytes, float scale = 1.0f);

// "DBDT", version 1, the header padded with spaces to a multiple of 4, the body.
std::string makeBinary(const std::string& header, const std::string& body);

template <class T>
std::vector<T> arrayOf(const T* values, std::size_t count) {
    return std::vector<T>(values, values + count);
}

} // namespace dbtest
