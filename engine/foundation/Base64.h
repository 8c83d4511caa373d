#pragma once

namespace engine {

// Decodes standard base64 text; bytes outside the alphabet are skipped and
// decoding stops at the first '='. Allocates inLength / 4 * 3 + 1 bytes with
// malloc into *out and returns the decoded length; on failure *out is null
// and the result 0.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Decodes into `out`, which must hold inLength / 4 * 3 + 1 bytes; stores the
// decoded length in *outLength. Returns 0 on success, 1 on failure.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength);

} // namespace engine
