#pragma once
// Small helpers for reading procfs and sysfs files below a root directory.

#include <optional>
#include <string>
#include <string_view>

namespace Corvane::Platform::Linux {

// root + path, with exactly one "/" between them ("/" or "" as root gives path itself).
std::string joinRoot(std::string_view root, std::string_view path);

// The whole file, or nothing when it cannot be opened. Reads at most `limit` bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t limit = 1 << 20);

// A regular file of anyone's making: opened without blocking (a named pipe or a device in its
// place counts as unreadable, never as a wait) and read only when it is a regular file; with
// `followLinks` false, a symbolic link in its place is not followed and counts as unreadable.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit = 1 << 20,
                                           bool followLinks = true);

// The file's first line without its newline and surrounding blanks, or nothing.
std::optional<std::string> readFirstLine(const std::string& path);

}  // namespace Corvane::Platform::Linux
