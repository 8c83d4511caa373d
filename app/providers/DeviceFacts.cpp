/*
 * Reads facts about the machine from the kernel and file system and derives a stable identifier
 * for the installation. The small file reader serves the model name, the machine id and the stored
 * identifier alike, with an empty string standing for no answer. A stored identifier of the right
 * form wins over a computed one.
 */
#include "app/providers/DeviceFacts.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace providers {

namespace {
// Trailing blanks and line ends are trimmed, leading ones stay; an unreadable file gives an empty
// string.
std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    const size_t end = line.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// Accepts exactly the form deviceIdentifier writes, upper-case hex digits included; a lower-case
// id is refused and gets replaced.
bool isIdentifier(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}
} // namespace

std::string DeviceFacts::machineName() {
    struct utsname name {};
    return uname(&name) == 0 ? name.machine : "";
}

std::string DeviceFacts::modelName() {
    const std::string product = firstLineOf("/sys/class/dmi/id/product_name");
    return product.empty() ? "Linux" : product;
}

bool DeviceFacts::birthTime(const std::string& path, double* seconds) {
    struct statx info {};
    // statx can succeed without filling in a birth time, so the returned mask is tested too. On
    // failure the output is left untouched.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME)) return false;
    *seconds = static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9;
    return true;
}

std::string DeviceFacts::deviceIdentifier(const std::string& bundleId, const std::string& storeFile) {
    const std::string kept = firstLineOf(storeFile);
    if (isIdentifier(kept)) return kept;
    std::string seed = firstLineOf("/etc/machine-id");
    if (seed.empty()) {
        // No machine id: a random one, which the store file then keeps.
        std::random_device random;
        for (int i = 0; i < 4; ++i) seed += std::to_string(random());
    }
    // The newline keeps the two parts apart, so moving characters from one to the other changes
    // the hash input.
    const std::string input = seed + "\n" + bundleId;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    std::string id;
    char hex[3];
    // Uses the first 16 of the digest's 32 bytes, two digits each. Dashes before bytes 4, 6, 8 and
    // 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all, which is what isIdentifier
    // checks.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        id += hex;
    }
    std::ofstream(storeFile) << id << "\n";
    return id;
}

} // namespace providers
