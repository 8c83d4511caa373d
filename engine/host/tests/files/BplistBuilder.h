/*
 * Assembles a binary property list in memory. Each adding method encodes one object and returns
 * its index; containers take such indexes as references, so children are normally added before
 * their parent. build() then writes the header, the objects, the offset table and the trailer that
 * names the top object. References and counts are written as given, without checks, so a malformed
 * list can be built too. Indexes must stay below 65536 because a reference takes two bytes.
 */
#pragma once

// Builds small binary property lists ("bplist00") for tests and fuzz seeds.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class BplistBuilder {
public:
    using Bytes = std::vector<unsigned char>;

    size_t add(const Bytes& object) {
        objects.push_back(object);
        return objects.size() - 1;
    }
    size_t boolean(bool v) { return add({static_cast<unsigned char>(v ? 0x09 : 0x08)}); }
    size_t null() { return add({0x00}); }
    // The low digit of the marker is the power of two of the byte count: 3 means 8 bytes, high
    // byte first. The value is made unsigned before shifting, so -1 comes out as eight 0xFF bytes.
    size_t integer(int64_t v) {
        Bytes b = {0x13};
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i)));
        return add(b);
    }
    size_t int8(uint8_t v) { return add({0x10, v}); }
    size_t real64(double v) {
        uint64_t bits;
        // Copying the bytes gives the bit pattern without breaking the aliasing rules.
        memcpy(&bits, &v, 8);
        Bytes b = {0x23};
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        return add(b);
    }
    size_t real32(float v) {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        Bytes b = {0x22};
        for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        return add(b);
    }
    size_t date() { return add({0x33, 0x41, 0xC0, 0, 0, 0, 0, 0, 0}); }
    size_t data(const std::string& s) { return add(withCount(0x40, s.size(), Bytes(s.begin(), s.end()))); }
    size_t ascii(const std::string& s) { return add(withCount(0x50, s.size(), Bytes(s.begin(), s.end()))); }
    // The count is in 16-bit units, not bytes, so the body is twice as long. A character outside
    // the basic plane counts as two.
    size_t utf16(const std::u16string& s) {
        Bytes body;
        for (char16_t c : s) {
            body.push_back(static_cast<unsigned char>(c >> 8));
            body.push_back(static_cast<unsigned char>(c));
        }
        return add(withCount(0x60, s.size(), body));
    }
    size_t array(const std::vector<size_t>& refs) { return add(withCount(0xA0, refs.size(), refBytes(refs))); }
    size_t set(const std::vector<size_t>& refs) { return add(withCount(0xC0, refs.size(), refBytes(refs))); }
    // All key references come first, then all value references, and the count is that of the keys.
    // The list is well formed only if both vectors have the same length.
    size_t dict(const std::vector<size_t>& keys, const std::vector<size_t>& values) {
        Bytes body = refBytes(keys);
        const Bytes v = refBytes(values);
        body.insert(body.end(), v.begin(), v.end());
        return add(withCount(0xD0, keys.size(), body));
    }
    // Replaces an object, e.g. to make a container refer to itself.
    void replace(size_t index, const Bytes& object) { objects[index] = object; }
    // Encodes an array without adding it, ready for replace(): replace(i, arrayBytes({i})) makes
    // object i contain itself.
    Bytes arrayBytes(const std::vector<size_t>& refs) { return withCount(0xA0, refs.size(), refBytes(refs)); }

    Bytes build(size_t top) const {
        Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint32_t> offsets;
        for (const auto& o : objects) {
            // Offsets count from the start of the file, so the first object is at 8, right behind
            // the header.
            offsets.push_back(static_cast<uint32_t>(out.size()));
            out.insert(out.end(), o.begin(), o.end());
        }
        const uint64_t tableOffset = out.size();
        for (uint32_t off : offsets) {
            for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(off >> (8 * i)));
        }
        // Readers find everything from these last 32 bytes, so they must come at the end. The two
        // sizes have to match the four-byte loop above and the two bytes written by refBytes().
        Bytes trailer(32, 0);
        trailer[6] = 4; // offset size
        trailer[7] = 2; // reference size
        put64(trailer, 8, objects.size());
        put64(trailer, 16, top);
        put64(trailer, 24, tableOffset);
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }

private:
    static void put64(Bytes& b, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * (7 - i)));
    }
    // High byte first: index 300 becomes 0x01 0x2C.
    static Bytes refBytes(const std::vector<size_t>& refs) {
        Bytes b;
        for (size_t r : refs) {
            b.push_back(static_cast<unsigned char>(r >> 8));
            b.push_back(static_cast<unsigned char>(r));
        }
        return b;
    }
    // Counts up to 14 fit in the marker's low digit; 15 there says that an integer with the count
    // follows. Three ASCII characters start with 0x53, twenty with 0x5F 0x12 0 0 0 0x14.
    static Bytes withCount(unsigned char kind, size_t count, const Bytes& body) {
        Bytes b;
        if (count < 15) {
            b.push_back(static_cast<unsigned char>(kind | count));
        } else {
            b.push_back(static_cast<unsigned char>(kind | 0x0F));
            b.push_back(0x12); // 4-byte integer
            for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(count >> (8 * i)));
        }
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }

    // The position here is the number used in references and in the offset table, so entries may
    // be replaced but not removed or reordered.
    std::vector<Bytes> objects;
};
