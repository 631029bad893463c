#pragma once
// The byte sizes tests spell their figures in.

#include "Corvane/Snapshot.h"

namespace TestSupport {

inline constexpr Corvane::Bytes MiB = 1024ull * 1024;
inline constexpr Corvane::Bytes GiB = 1024 * MiB;

}  // namespace TestSupport
