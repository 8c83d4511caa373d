// Script decryption: the first byte gives the key length (0-20), then the key, then the data.
#include "engine/foundation/Xxtea.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t keyLength = data[0] % 21;
    if (keyLength > size - 1) keyLength = size - 1;
    const unsigned char* key = data + 1;
    const unsigned char* body = key + keyLength;
    const uint32_t bodyLength = static_cast<uint32_t>(size - 1 - keyLength);
    uint32_t outLength = 7;
    unsigned char* out = xxtea_decrypt(body, bodyLength, key, static_cast<uint32_t>(keyLength), &outLength);
    if (!out) {
        if (outLength != 0) abort();
        return 0;
    }
    if (outLength > bodyLength + 3 || out[outLength] != 0) abort();
    free(out);
    return 0;
}
