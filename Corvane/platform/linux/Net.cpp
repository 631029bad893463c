/*
 * Lists the network interfaces with their flags and byte counters, taken from one getifaddrs
 * snapshot.
 */
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

// The system's flags are passed on untranslated, so the shared constant must equal the system's
// bit.
static_assert(IFF_UP == kInterfaceUp);

std::optional<std::vector<InterfaceEntry>> interfaceEntries() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceEntry> entries;
    // On Linux the AF_PACKET entries are the link-layer ones; they carry struct rtnl_link_stats.
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface also has entries for its IP addresses; taking them too would repeat it.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_data == nullptr)
            continue;
        // These counters are 32 bits wide and wrap to 0 after 4 GiB.
        const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
        entries.push_back(
            InterfaceEntry{entry->ifa_name ? entry->ifa_name : "", entry->ifa_flags, stats->rx_bytes, stats->tx_bytes});
    }
    ::freeifaddrs(list);
    return entries;
}

}  // namespace Corvane::Platform
