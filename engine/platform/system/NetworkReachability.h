#pragma once
// Whether an address can be reached, read from the machine's interfaces
// (getifaddrs and /sys/class/net). Flags carry the phone's bit values.

#include <cstdint>
#include <memory>

struct sockaddr;

namespace engine {
namespace platform {

class NetworkReachability {
public:
    static constexpr uint32_t kTransientConnection = 0x1;
    static constexpr uint32_t kReachable = 0x2;
    static constexpr uint32_t kConnectionRequired = 0x4;
    static constexpr uint32_t kConnectionOnTraffic = 0x8;
    static constexpr uint32_t kInterventionRequired = 0x10;
    static constexpr uint32_t kConnectionOnDemand = 0x20;
    static constexpr uint32_t kIsLocalAddress = 0x10000;
    static constexpr uint32_t kIsDirect = 0x20000;
    static constexpr uint32_t kIsWWAN = 0x40000;

    // Null for a null address or a family other than IPv4 and IPv6.
    static std::unique_ptr<NetworkReachability> createWithAddress(const struct sockaddr* address);

    // False when the interfaces cannot be read.
    bool getFlags(uint32_t* flags) const;

private:
    NetworkReachability() = default;
    bool _loopbackTarget = false;
};

} // namespace platform
} // namespace engine
