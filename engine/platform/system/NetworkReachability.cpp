/*
 * Judges whether a target can be reached from the state of this machine's network interfaces,
 * without sending anything. Creation keeps only whether the address is loopback; getFlags answers
 * at once for such a target and otherwise reads the interfaces afresh at each call. True with zero
 * flags means no usable interface was found, false that the list could not be read.
 */
#include "engine/platform/system/NetworkReachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>
#include <new>
#include <string>

namespace engine {
namespace platform {

namespace {

// Cellular modems register as WWAN devices.
bool isWwanInterface(const char* name) {
    const std::string ifname(name);
    // The name becomes one part of a path, so names that would lead elsewhere are refused.
    if (ifname.find('/') != std::string::npos || ifname == "." || ifname == "..") return false;
    std::ifstream uevent("/sys/class/net/" + ifname + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line == "DEVTYPE=wwan") return true;
    }
    return false;
}

bool isLoopbackAddress(const struct sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        // In host order the first octet is the top byte, so the whole 127 block counts: 0x7F000001
        // shifted right by 24 is 127.
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
}

} // namespace

std::unique_ptr<NetworkReachability> NetworkReachability::createWithAddress(const struct sockaddr* address) {
    if (address == nullptr || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return nullptr;
    std::unique_ptr<NetworkReachability> r(new (std::nothrow) NetworkReachability());
    if (r) r->_loopbackTarget = isLoopbackAddress(address);
    return r;
}

bool NetworkReachability::getFlags(uint32_t* flags) const {
    *flags = 0;
    if (_loopbackTarget) {
        *flags = kReachable | kIsLocalAddress | kIsDirect;
        return true;
    }
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool wifi = false;
    bool wwan = false;
    for (struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // Interfaces without an address have a null pointer here, and other address families, such
        // as link-layer entries, say nothing about IP.
        if (it->ifa_addr == nullptr || (it->ifa_addr->sa_family != AF_INET && it->ifa_addr->sa_family != AF_INET6)) {
            continue;
        }
        const unsigned int f = it->ifa_flags;
        if ((f & IFF_UP) == 0 || (f & IFF_RUNNING) == 0 || (f & IFF_LOOPBACK) != 0) continue;
        if (isWwanInterface(it->ifa_name)) {
            wwan = true;
        } else {
            wifi = true;
        }
    }
    freeifaddrs(list);
    // Like the phone, a local network is preferred over the cellular one.
    if (wifi) {
        *flags = kReachable;
    } else if (wwan) {
        *flags = kReachable | kIsWWAN;
    }
    return true;
}

} // namespace platform
} // namespace engine
