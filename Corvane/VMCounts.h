#pragma once

#include <cstdint>

namespace Corvane {

// Virtual-memory page counts as the kernel reports them.
struct VMCounts {
    std::uint64_t free = 0;
    std::uint64_t active = 0;
    std::uint64_t inactive = 0;
    std::uint64_t speculative = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressorOccupied = 0;
    std::uint64_t storedInCompressor = 0;
    std::uint64_t purgeable = 0;
    std::uint64_t anonymous = 0;
    std::uint64_t fileBacked = 0;

    bool operator==(const VMCounts&) const = default;
};

}  // namespace Corvane
