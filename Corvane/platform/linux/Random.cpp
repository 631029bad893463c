/*
 * Random bytes come from the kernel's getrandom, and a UUID is sixteen of them with the version
 * and variant bits forced, printed as uppercase hex.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count, 0);
    std::size_t filled = 0;
    while (filled < count) {
        // One call may deliver fewer bytes than asked for, so the next continues at the first
        // unfilled byte.
        ssize_t n = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::string newUUID() {
    std::vector<std::uint8_t> b = secureRandomBytes(16);
    // The low four bits stay random: 0xAB becomes 0x4B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // 32 digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace Corvane::Platform
