#pragma once

#include "engine/foundation/Value.h"

#include <cstddef>
#include <string>

namespace engine {
namespace plist {

// Parses an XML or binary ("bplist00") property list. Strings, booleans,
// integers, reals, dictionaries and arrays become values; dates, data and
// other objects become null values. False when the data is malformed.
bool parse(const unsigned char* data, size_t length, Value* root);

// The XML property list of a value. False, with nothing produced, when the
// value holds NONE or INT_KEY_MAP values, which property lists cannot carry.
bool toXml(const Value& root, std::string* xml);
bool toXml(const ValueMap& root, std::string* xml);
bool toXml(const ValueVector& root, std::string* xml);

} // namespace plist
} // namespace engine
