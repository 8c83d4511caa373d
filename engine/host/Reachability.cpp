/*
 * Answers whether an address can be reached, and over which kind of link, by turning the
 * platform's flags into one of three states. The create functions wrap a platform object in an
 * autoreleased Reachability; each status query then asks that object for fresh flags and passes
 * them to statusForFlags().
 */
#include "engine/host/Reachability.h"

#include "engine/platform/system/NetworkReachability.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <new>

namespace engine {

using platform::NetworkReachability;

Reachability* Reachability::createWithAddress(const struct sockaddr* hostAddress) {
    std::unique_ptr<NetworkReachability> ref = NetworkReachability::createWithAddress(hostAddress);
    if (!ref) return nullptr;
    auto* reachability = new (std::nothrow) Reachability();
    if (reachability == nullptr) return nullptr;
    reachability->_reachabilityRef = std::move(ref);
    // The caller gets no reference of its own and must retain the object to keep it.
    reachability->autorelease();
    return reachability;
}

Reachability* Reachability::createForInternetConnection() {
    struct sockaddr_in zeroAddress;
    std::memset(&zeroAddress, 0, sizeof(zeroAddress));
    zeroAddress.sin_family = AF_INET;
    return createWithAddress(reinterpret_cast<const struct sockaddr*>(&zeroAddress));
}

Reachability::NetworkStatus Reachability::statusForFlags(uint32_t flags) {
    if ((flags & NetworkReachability::kReachable) == 0) return NetworkStatus::NOT_REACHABLE;
    // Tested before the connection flags, so a reachable cellular link counts even when a
    // connection is still required.
    if ((flags & NetworkReachability::kIsWWAN) != 0) return NetworkStatus::REACHABLE_VIA_WWAN;
    if ((flags & NetworkReachability::kConnectionRequired) == 0) return NetworkStatus::REACHABLE_VIA_WIFI;
    // A connection that comes up by itself counts as reachable, unless the user has to step in.
    if ((flags & (NetworkReachability::kConnectionOnTraffic | NetworkReachability::kConnectionOnDemand)) != 0 &&
        (flags & NetworkReachability::kInterventionRequired) == 0) {
        return NetworkStatus::REACHABLE_VIA_WIFI;
    }
    return NetworkStatus::NOT_REACHABLE;
}

Reachability::NetworkStatus Reachability::getCurrentReachabilityStatus() const {
    uint32_t flags = 0;
    // Failing to get flags reads as not reachable.
    if (!_reachabilityRef || !_reachabilityRef->getFlags(&flags)) return NetworkStatus::NOT_REACHABLE;
    return statusForFlags(flags);
}

Reachability::~Reachability() = default;

} // namespace engine
