#pragma once

#include <cstdint>

namespace engine {

// An owned byte buffer (allocated with malloc) and its length.
class Data {
public:
    Data();
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    int64_t getSize() const { return _size; }

    // Copies `size` bytes; a size of 0 or less leaves the Data empty.
    void copy(const unsigned char* bytes, int64_t size);
    // Adopts a malloc'ed buffer without copying.
    void fastSet(unsigned char* bytes, int64_t size);
    void clear();
    bool isNull() const;
    // Hands the buffer over to the caller (who frees it with free) and leaves the Data empty.
    unsigned char* takeBuffer(int64_t* size = nullptr);

private:
    void move(Data& other);

    unsigned char* _bytes;
    int64_t _size;
};

} // namespace engine
