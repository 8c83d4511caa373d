/*
 * Converts property lists to and from Value trees. parse() looks at the first eight bytes and
 * hands the data either to the recursive XML functions or to a BinaryReader; both fill the
 * caller's Value in place, child by child, and give up on the whole document at the first
 * malformed object. toXml() goes the other way through writeXmlObject() overloads that call one
 * another for nested containers and append to one string. A failed parse() can leave a partly
 * filled tree, while toXml() hands over its text only once the whole tree is written.
 */
#include "engine/host/PropertyList.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine {
namespace plist {

namespace {

// ---------------------------------------------------------------------------
// XML

bool parseXmlObject(const tinyxml2::XMLElement* e, Value* out);

// Accepts decimal or 0x-prefixed text with blanks around it. On failure *out is left as it was.
bool parseXmlInteger(const char* text, int* out) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    const char* digits = text;
    // The sign is stepped over only to look for the prefix; conversion still starts at text, so
    // "-0x10" gives -16.
    if (*digits == '-' || *digits == '+') ++digits;
    // Base 0 would take a leading zero for octal; here "010" is ten.
    const int base = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) ? 16 : 10;
    char* end = nullptr;
    // A successful conversion does not clear errno, so an older ERANGE would make a good number
    // fail below.
    errno = 0;
    long long v = 0;
    unsigned long long u = 0;
    // Two conversions cover both the signed and the unsigned 64-bit range: 18446744073709551615 is
    // accepted and ends up as the int -1.
    if (*text == '-') {
        v = strtoll(text, &end, base);
    } else {
        u = strtoull(text, &end, base);
        v = static_cast<long long>(u);
    }
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    // "12abc" stops at the 'a' and is rejected, not read as 12.
    if (*end != '\0') return false;
    // Read as an int, as the platform number's intValue does: the low 32 bits.
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return true;
}

// strtod skips leading blanks itself and understands "nan" and "+infinity", so what formatReal()
// writes for such values can be read back.
bool parseXmlReal(const char* text, double* out) {
    if (!text) return false;
    char* end = nullptr;
    const double v = strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end != '\0') return false;
    *out = v;
    return true;
}

bool parseXmlDict(const tinyxml2::XMLElement* e, Value* out) {
    // Filled in place: nested containers are never copied.
    out->reset(Value::Type::MAP);
    ValueMap& map = out->asValueMap();
    for (const tinyxml2::XMLElement* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // The body steps from a key to its value, and the loop header steps from that value to the
        // next key, so the children must strictly alternate.
        if (strcmp(child->Name(), "key") != 0) return false;
        const char* keyText = child->GetText();
        // An empty key element has no text and stands for the empty key.
        const std::string key = keyText ? keyText : "";
        child = child->NextSiblingElement();
        if (!child) return false;
        // A repeated key finds its earlier entry, which is cleared, so the last value wins. The
        // reference holds during the recursion because that fills the value and adds nothing to
        // this map.
        Value& value = map[key];
        value.clear();
        if (!parseXmlObject(child, &value)) return false;
    }
    return true;
}

bool parseXmlArray(const tinyxml2::XMLElement* e, Value* out) {
    out->reset(Value::Type::VECTOR);
    ValueVector& vec = out->asValueVector();
    for (const tinyxml2::XMLElement* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // The element is added first and then parsed in place; the recursion does not grow vec, so
        // the pointer to its last element stays valid.
        vec.emplace_back();
        if (!parseXmlObject(child, &vec.back())) return false;
    }
    return true;
}

// Chooses by exact tag name. An unknown tag fails the whole document instead of being skipped.
bool parseXmlObject(const tinyxml2::XMLElement* e, Value* out) {
    const char* name = e->Name();
    if (strcmp(name, "dict") == 0) return parseXmlDict(e, out);
    if (strcmp(name, "array") == 0) return parseXmlArray(e, out);
    if (strcmp(name, "string") == 0) {
        // An empty string element is a valid empty string, whereas an empty integer or real fails
        // in its parser.
        const char* text = e->GetText();
        *out = Value(std::string(text ? text : ""));
        return true;
    }
    if (strcmp(name, "integer") == 0) {
        int v = 0;
        if (!parseXmlInteger(e->GetText(), &v)) return false;
        *out = Value(v);
        return true;
    }
    if (strcmp(name, "real") == 0) {
        double v = 0;
        if (!parseXmlReal(e->GetText(), &v)) return false;
        *out = Value(v);
        return true;
    }
    if (strcmp(name, "true") == 0) {
        *out = Value(true);
        return true;
    }
    if (strcmp(name, "false") == 0) {
        *out = Value(false);
        return true;
    }
    if (strcmp(name, "date") == 0 || strcmp(name, "data") == 0) {
        *out = Value::Null;
        return true;
    }
    return false;
}

bool parseXml(const unsigned char* data, size_t length, Value* root) {
    // Entities are decoded and whitespace is kept, so a string made of blanks survives; the number
    // parsers therefore deal with surrounding blanks themselves.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(reinterpret_cast<const char*>(data), length) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* top = doc.RootElement();
    if (!top) return false;
    // The plist wrapper is optional, but when present it must hold exactly one element.
    if (strcmp(top->Name(), "plist") == 0) {
        top = top->FirstChildElement();
        if (!top || top->NextSiblingElement()) return false;
    }
    return parseXmlObject(top, root);
}

// One pass over the source, so the ampersand of an entity just written is not escaped again.
// Quotes can stay, because the text goes between tags and not into attributes.
void appendEscaped(std::string* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&': *out += "&amp;"; break;
            case '<': *out += "&lt;"; break;
            case '>': *out += "&gt;"; break;
            default: *out += c; break;
        }
    }
}

// The digits are significant digits: 9 are enough to restore any finite float and 17 any finite
// double. The float 0.1 is written as 0.100000001.
std::string formatReal(double v, int digits) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
    char buf[64];
    snprintf(buf, sizeof(buf), "%.*g", digits, v);
    return buf;
}

// Declared ahead because the array and dictionary writers call it for their elements, and it calls
// them in turn.
bool writeXmlObject(const Value& v, int depth, std::string* out);

bool writeXmlObject(const ValueVector& vec, int depth, std::string* out) {
    const std::string indent(static_cast<size_t>(depth), '\t');
    if (vec.empty()) {
        *out += indent + "<array/>\n";
        return true;
    }
    *out += indent + "<array>\n";
    for (const auto& item : vec) {
        // A failure leaves the text half written in out; toXmlDocument() discards it.
        if (!writeXmlObject(item, depth + 1, out)) return false;
    }
    *out += indent + "</array>\n";
    return true;
}

bool writeXmlObject(const ValueMap& map, int depth, std::string* out) {
    const std::string indent(static_cast<size_t>(depth), '\t');
    if (map.empty()) {
        *out += indent + "<dict/>\n";
        return true;
    }
    // Sorted keys keep the file the same for the same map.
    std::vector<const std::string*> keys;
    // Pointers to the keys are sorted, not copies; they stay valid because the map is not changed
    // here.
    keys.reserve(map.size());
    for (const auto& kv : map) keys.push_back(&kv.first);
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    *out += indent + "<dict>\n";
    for (const std::string* key : keys) {
        *out += indent + "\t<key>";
        appendEscaped(out, *key);
        *out += "</key>\n";
        if (!writeXmlObject(map.at(*key), depth + 1, out)) return false;
    }
    *out += indent + "</dict>\n";
    return true;
}

// Writes one value on lines of its own, indented by depth tabs. Containers go to the overloads
// above at the same depth, and those add one level for their contents.
bool writeXmlObject(const Value& v, int depth, std::string* out) {
    const std::string indent(static_cast<size_t>(depth), '\t');
    switch (v.getType()) {
        case Value::Type::BYTE:
        case Value::Type::INTEGER:
            *out += indent + "<integer>" + std::to_string(v.asInt()) + "</integer>\n";
            return true;
        // Kept apart from INTEGER so that 4294967295 is written as such and not as -1.
        case Value::Type::UNSIGNED:
            *out += indent + "<integer>" + std::to_string(v.asUnsignedInt()) + "</integer>\n";
            return true;
        case Value::Type::FLOAT: *out += indent + "<real>" + formatReal(v.asFloat(), 9) + "</real>\n"; return true;
        case Value::Type::DOUBLE: *out += indent + "<real>" + formatReal(v.asDouble(), 17) + "</real>\n"; return true;
        case Value::Type::BOOLEAN: *out += indent + (v.asBool() ? "<true/>\n" : "<false/>\n"); return true;
        case Value::Type::STRING:
            *out += indent + "<string>";
            appendEscaped(out, v.asString());
            *out += "</string>\n";
            return true;
        case Value::Type::VECTOR: return writeXmlObject(v.asValueVector(), depth, out);
        case Value::Type::MAP: return writeXmlObject(v.asValueMap(), depth, out);
        // One such value anywhere in the tree makes the whole document fail.
        case Value::Type::NONE:
        case Value::Type::INT_KEY_MAP:
        default: return false;
    }
}

// ---------------------------------------------------------------------------
// Binary

constexpr size_t kTrailerSize = 32;
// Bounds the recursion of readObject(), and with it the stack that nested containers can use. The
// root is at depth 0.
constexpr int kMaxDepth = 512;
// Shared objects are copied into every place that refers to them; this bounds
// the values a small file can expand into.
constexpr size_t kMaxValues = 1u << 20;

// Reads one binary list from a buffer it does not own. Objects are found by index through an
// offset table, and every offset, count and size from the data is checked against _tableEnd before
// use.
class BinaryReader {
public:
    BinaryReader(const unsigned char* data, size_t length) : _data(data), _length(length) {}

    bool read(Value* root) {
        // The smallest input is 40 bytes: the 8-byte header and the 32-byte trailer.
        if (_length < 8 + kTrailerSize || memcmp(_data, "bplist00", 8) != 0) return false;
        const unsigned char* trailer = _data + _length - kTrailerSize;
        _offsetSize = trailer[6];
        _refSize = trailer[7];
        const uint64_t numObjects = be(trailer + 8, 8);
        const uint64_t topObject = be(trailer + 16, 8);
        const uint64_t tableOffset = be(trailer + 24, 8);
        // be() gathers at most 8 bytes into its result, and a zero offset size would divide by
        // zero below.
        if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8) return false;
        const uint64_t tableEnd = _length - kTrailerSize;
        if (numObjects == 0 || topObject >= numObjects || tableOffset < 8 || tableOffset > tableEnd) return false;
        // Dividing avoids the overflow that numObjects * _offsetSize could cause. With a table
        // offset of 60, a table end of 68 and 2-byte offsets, at most 4 objects fit. This also
        // bounds the size of _active.
        if (numObjects > (tableEnd - tableOffset) / _offsetSize) return false;
        _numObjects = numObjects;
        _table = _data + tableOffset;
        _tableEnd = tableEnd;
        _active.assign(static_cast<size_t>(numObjects), false);
        return readObject(topObject, 0, root);
    }

private:
    // Big-endian bytes to a number: 01 02 gives 258. The caller checks that n bytes are there.
    static uint64_t be(const unsigned char* p, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    // Count of a container or string: the low nibble, or an integer object after it.
    bool readCount(uint8_t marker, uint64_t* pos, uint64_t* count) {
        const uint8_t info = marker & 0x0F;
        // Counts from 0 to 14 sit in the marker itself; 15 says that an integer object follows.
        if (info != 0x0F) {
            *count = info;
            return true;
        }
        if (*pos >= _tableEnd) return false;
        const uint8_t intMarker = _data[*pos];
        if ((intMarker & 0xF0) != 0x10) return false;
        // The low nibble is a power of two: 0x10 has one byte, 0x11 two. After a marker of 0x5F,
        // the bytes 10 14 give a count of 20 and move pos on by 2.
        const size_t size = size_t(1) << (intMarker & 0x0F);
        if (size > 8 || *pos + 1 + size > _tableEnd) return false;
        *count = be(_data + *pos + 1, size);
        *pos += 1 + size;
        return true;
    }

    // Looks an object up in the table. Offsets inside the header or at or past the table's end are
    // refused, so the marker byte can be read without another check.
    bool objectOffset(uint64_t index, uint64_t* offset) {
        if (index >= _numObjects) return false;
        *offset = be(_table + index * _offsetSize, _offsetSize);
        return *offset >= 8 && *offset < _tableEnd;
    }

    // Needs pos to be no greater than _tableEnd, or the subtraction would wrap. The count is
    // checked before the resize, so a huge one cannot ask for memory.
    bool readRefs(uint64_t pos, uint64_t count, std::vector<uint64_t>* refs) {
        if (count > (_tableEnd - pos) / _refSize) return false;
        refs->resize(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i) (*refs)[i] = be(_data + pos + i * _refSize, _refSize);
        return true;
    }

    // Reads the object at an index into *out, calling itself for the members of arrays and
    // dictionaries.
    bool readObject(uint64_t index, int depth, Value* out) {
        // Dictionary keys and repeated reads of a shared object count towards the limit too.
        if (depth > kMaxDepth || ++_values > kMaxValues) return false;
        uint64_t pos = 0;
        // Has to come before the _active lookup, since it is what keeps index within that vector.
        if (!objectOffset(index, &pos)) return false;
        // A container that contains itself has no value.
        if (_active[index]) return false;
        const uint8_t marker = _data[pos++];
        const uint64_t available = _tableEnd - pos;
        switch (marker & 0xF0) {
            case 0x00:
                // 0x08 is false and 0x09 is true; other markers in this group, apart from null,
                // are refused.
                if (marker == 0x08 || marker == 0x09) {
                    *out = Value(marker == 0x09);
                } else if (marker == 0x00) {
                    *out = Value::Null;
                } else {
                    return false;
                }
                return true;
            case 0x10: {
                const size_t size = size_t(1) << (marker & 0x0F);
                // Only the low 32 bits are kept and short integers are not sign-extended: 10 FF
                // gives 255, while 12 FF FF FF FF gives -1.
                if (size > 16 || size > available) return false;
                // 16-byte integers carry their value in the low 8 bytes.
                const uint64_t v = be(_data + pos + (size == 16 ? 8 : 0), size == 16 ? 8 : size);
                *out = Value(static_cast<int>(static_cast<uint32_t>(v)));
                return true;
            }
            case 0x20: {
                const size_t size = size_t(1) << (marker & 0x0F);
                if ((size != 4 && size != 8) || size > available) return false;
                const uint64_t bits = be(_data + pos, size);
                if (size == 4) {
                    const uint32_t b32 = static_cast<uint32_t>(bits);
                    float f;
                    // be() has already put the bytes in number order, so copying the bits works on
                    // hosts of either byte order.
                    memcpy(&f, &b32, sizeof(f));
                    *out = Value(f);
                } else {
                    double d;
                    memcpy(&d, &bits, sizeof(d));
                    *out = Value(d);
                }
                return true;
            }
            case 0x30: // date
                if (marker != 0x33 || available < 8) return false;
                *out = Value::Null;
                return true;
            case 0x40: { // data
                uint64_t count = 0;
                // The payload is skipped, but its length must still fit.
                if (!readCount(marker, &pos, &count) || count > _tableEnd - pos) return false;
                *out = Value::Null;
                return true;
            }
            case 0x50: {
                uint64_t count = 0;
                if (!readCount(marker, &pos, &count) || count > _tableEnd - pos) return false;
                *out = Value(std::string(reinterpret_cast<const char*>(_data + pos), static_cast<size_t>(count)));
                return true;
            }
            case 0x60: {
                uint64_t count = 0;
                // The count is in 2-byte units; halving the space left avoids doubling an
                // unchecked count.
                if (!readCount(marker, &pos, &count) || count > (_tableEnd - pos) / 2) return false;
                *out = Value(utf16ToUtf8(_data + pos, static_cast<size_t>(count)));
                return true;
            }
            case 0x80: // UID
                // The low nibble holds the byte length minus one.
                if ((marker & 0x0F) + 1u > available) return false;
                *out = Value::Null;
                return true;
            case 0xA0:
            case 0xC0: { // array, set
                uint64_t count = 0;
                std::vector<uint64_t> refs;
                if (!readCount(marker, &pos, &count) || !readRefs(pos, count, &refs)) return false;
                // A set's references must fit, but its members are never read.
                if ((marker & 0xF0) == 0xC0) {
                    *out = Value::Null;
                    return true;
                }
                // Marked only while its members are being read: a reference back to an ancestor
                // fails, while one to a finished object is read again as a copy.
                _active[index] = true;
                out->reset(Value::Type::VECTOR);
                ValueVector& vec = out->asValueVector();
                vec.reserve(refs.size());
                for (uint64_t ref : refs) {
                    vec.emplace_back();
                    if (!readObject(ref, depth + 1, &vec.back())) return false;
                }
                _active[index] = false;
                return true;
            }
            case 0xD0: {
                uint64_t count = 0;
                std::vector<uint64_t> refs;
                // The references hold all keys first and then all values, hence count * 2; the
                // check before it keeps the doubling from wrapping.
                if (!readCount(marker, &pos, &count) || count > UINT64_MAX / 2 || !readRefs(pos, count * 2, &refs)) {
                    return false;
                }
                _active[index] = true;
                out->reset(Value::Type::MAP);
                ValueMap& map = out->asValueMap();
                for (uint64_t i = 0; i < count; ++i) {
                    Value key;
                    // Keys are full objects that may be shared, but must be strings. With two
                    // pairs, pair 1 takes its key from refs[1] and its value from refs[3].
                    if (!readObject(refs[i], depth + 1, &key) || key.getType() != Value::Type::STRING) return false;
                    Value& value = map[key.asString()];
                    // As in the XML reader, a repeated key keeps its last value.
                    value.clear();
                    if (!readObject(refs[count + i], depth + 1, &value)) return false;
                }
                _active[index] = false;
                return true;
            }
            default: return false;
        }
    }

    // Writes one code point in 1 to 4 bytes, 6 bits in each continuation byte: U+20AC becomes E2
    // 82 AC.
    static void appendUtf8(std::string* out, uint32_t cp) {
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // UTF-16 big-endian to UTF-8; unpaired surrogates become U+FFFD.
    static std::string utf16ToUtf8(const unsigned char* p, size_t units) {
        std::string out;
        out.reserve(units);
        for (size_t i = 0; i < units; ++i) {
            uint32_t u = static_cast<uint32_t>(p[2 * i]) << 8 | p[2 * i + 1];
            // The i + 1 test keeps the look-ahead inside the string when a high surrogate is the
            // last unit.
            if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
                const uint32_t low = static_cast<uint32_t>(p[2 * i + 2]) << 8 | p[2 * i + 3];
                if (low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra step
                    // skips the low half just used.
                    appendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
            // Only the lone surrogate is replaced; the unit after it is still read on its own.
            if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
            appendUtf8(&out, u);
        }
        return out;
    }

    const unsigned char* _data;
    size_t _length;
    const unsigned char* _table = nullptr;
    // Offset in _data where the table area ends and the trailer begins; the limit for reads of
    // objects and references.
    uint64_t _tableEnd = 0;
    uint64_t _numObjects = 0;
    size_t _offsetSize = 0;
    size_t _refSize = 0;
    // Never reset, so a reader serves a single read(); parse() makes a new one each time.
    size_t _values = 0;
    std::vector<bool> _active;
};

} // namespace

// The root is reset first, so null or empty input leaves a default value. Data without the binary
// header is treated as XML.
bool parse(const unsigned char* data, size_t length, Value* root) {
    *root = Value();
    if (!data || length == 0) return false;
    if (length >= 8 && memcmp(data, "bplist00", 8) == 0) return BinaryReader(data, length).read(root);
    return parseXml(data, length, root);
}

namespace {

// One body for the three root types; the type of root picks the writeXmlObject() overload.
template <typename T>
bool toXmlDocument(const T& root, std::string* xml) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    if (!writeXmlObject(root, 0, &out)) return false;
    out += "</plist>\n";
    // Swapped in only after success, so a failed call leaves the caller's string as it was.
    xml->swap(out);
    return true;
}

} // namespace

// The map and vector forms let a caller write a container without first wrapping it in a Value.
bool toXml(const Value& root, std::string* xml) { return toXmlDocument(root, xml); }
bool toXml(const ValueMap& root, std::string* xml) { return toXmlDocument(root, xml); }
bool toXml(const ValueVector& root, std::string* xml) { return toXmlDocument(root, xml); }

} // namespace plist
} // namespace engine
