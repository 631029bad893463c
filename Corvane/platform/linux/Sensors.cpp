// Temperatures and fans from hwmon: the temperature list, and a system management controller
// emulated from it that answers the key-information and key-read commands.

#include <algorithm>
#include <cstring>
#include <set>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

using namespace Linux;

namespace {

// Matched exactly against a device's "name" file. This set picks the devices that may supply the
// package temperature as well as those labelled "CPU".
const std::set<std::string, std::less<>> kCPUDrivers = {"coretemp", "k10temp", "zenpower", "cpu_thermal"};
const std::set<std::string, std::less<>> kGPUDrivers = {"amdgpu", "radeon", "nouveau", "i915", "xe"};

// One hwmon directory with its full path; the driver is empty when the "name" file can't be read.
struct Device {
    std::string dir;
    std::string driver;
};

// The hwmon devices that are awake: a device whose power state is not D0 is left alone, since
// reading it would wake it.
std::vector<Device> awakeDevices(const std::string& root) {
    std::vector<Device> devices;
    const std::string base = joinRoot(root, "/sys/class/hwmon");
    for (const auto& name : listDirectory(base)) {
        std::string dir = base + "/" + name;
        auto power = readFirstLine(dir + "/device/power_state");
        // A device without a readable power_state file counts as awake.
        if (power && *power != "D0") continue;
        devices.push_back({dir, readFirstLine(dir + "/name").value_or("")});
    }
    return devices;
}

// The kernel gives thousandths of a degree, so "45500" becomes 45.5. A missing or unparsable file
// gives nullopt, and callers skip that sensor.
std::optional<double> milliCelsius(const std::string& path) {
    auto text = readFirstLine(path);
    auto value = text ? parseSigned(*text) : std::nullopt;
    if (!value) return std::nullopt;
    return static_cast<double>(*value) / 1000.0;
}

std::vector<std::pair<std::string, double>> thermalZoneTemperatures(const std::string& root, std::string_view type) {
    std::vector<std::pair<std::string, double>> out;
    const std::string base = joinRoot(root, "/sys/class/thermal");
    for (const auto& name : listDirectory(base)) {
        // A prefix test, since cooling devices are listed in the same directory.
        if (name.rfind("thermal_zone", 0) != 0) continue;
        // An unreadable type is nullopt, which equals no string, so that zone is skipped too.
        if (readFirstLine(base + "/" + name + "/type") != std::string(type)) continue;
        if (auto t = milliCelsius(base + "/" + name + "/temp")) out.emplace_back(std::string(type), *t);
    }
    return out;
}

// The CPU package temperature: coretemp's hottest "Package id" sensor, else the first sensor of
// the first processor driver, else an x86_pkg_temp thermal zone.
std::optional<double> cpuPackageTemperature(const std::string& root) {
    // One pass collects both candidates, because a package label may turn up after other sensors.
    // With two packages at 61 and 67 degrees the result is 67; "first" counts only if no package
    // label was found.
    std::optional<double> package, first;
    for (const auto& device : awakeDevices(root)) {
        if (!kCPUDrivers.count(device.driver)) continue;
        for (unsigned n : numberedEntries(device.dir, "temp", "_input")) {
            std::string base = device.dir + "/temp" + std::to_string(n);
            auto value = milliCelsius(base + "_input");
            if (!value) continue;
            if (!first) first = value;
            if (readFirstLine(base + "_label").value_or("").rfind("Package id", 0) == 0)
                package = package ? std::max(*package, *value) : *value;
        }
    }
    if (package) return package;
    if (first) return first;
    auto zones = thermalZoneTemperatures(root, "x86_pkg_temp");
    if (!zones.empty()) return zones.front().second;
    return std::nullopt;
}

// Every fan of every awake device, in device order then fan number: the path prefix "…/fanN".
std::vector<std::string> fanPrefixes(const std::string& root) {
    // The position in this list is the digit in the controller's fan keys: a device with fan1 and
    // fan2 followed by one with fan1 gives fans 0, 1 and 2. Changing the order here would renumber
    // them.
    std::vector<std::string> fans;
    for (const auto& device : awakeDevices(root))
        for (unsigned n : numberedEntries(device.dir, "fan", "_input"))
            fans.push_back(device.dir + "/fan" + std::to_string(n));
    return fans;
}

// Packs four characters with the first in the highest byte, so "FNum" is 0x464E756D. The array
// length of 5 includes the null, so a literal of another length doesn't compile. The unsigned char
// casts keep a negative char from spreading sign bits over its neighbours.
constexpr std::uint32_t code(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

// A key's type code and its value, with the bytes in the order they are copied into the reply.
struct KeyValue {
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
};

KeyValue floatValue(double value) {
    float f = static_cast<float>(value);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &f, 4);  // little-endian, as the controller gives "flt " values
    return {code("flt "), {bytes, bytes + 4}};
}

// Keeps only the root path, so each call reads the files afresh. lookup turns a key into a type
// and bytes, and call places these in the reply record.
class HwmonController final : public SMCController {
public:
    explicit HwmonController(std::string root) : root_(std::move(root)) {}

    // Record offsets used here: key at 0, value size at 28, type at 32, status at 40, command at
    // 42 and value bytes at 48. Failures are reported through the status byte, so the returned
    // optional is always filled.
    std::optional<Record> call(const Record& input) override {
        Record output{};
        std::memcpy(output.data(), input.data(), 4);
        const std::uint8_t command = input[42];
        std::uint32_t key = 0;
        std::memcpy(&key, input.data(), 4);
        auto value = lookup(key);
        // An unsupported command gets the same status as an unknown key.
        if (!value || (command != 9 && command != 5)) {
            output[40] = 0x84;  // key not found
            return output;
        }
        // Command 9 asks for the size and type of a key, command 5 for its value.
        if (command == 9) {
            auto size = static_cast<std::uint32_t>(value->bytes.size());
            std::memcpy(output.data() + 28, &size, 4);
            std::memcpy(output.data() + 32, &value->type, 4);
        } else {
            std::size_t wanted = input[28];
            // Bounded by the request, the value and the 32 bytes of the data field: asking for 8
            // bytes of a 4-byte float copies 4, and the rest stay zero.
            std::size_t n = std::min({wanted, value->bytes.size(), std::size_t{32}});
            std::memcpy(output.data() + 48, value->bytes.data(), n);
        }
        return output;
    }

private:
    std::optional<KeyValue> lookup(std::uint32_t key) const {
        if (key == code("FNum")) {
            auto count = fanPrefixes(root_).size();
            // Capped so that the count fits its single byte instead of wrapping.
            return KeyValue{code("ui8 "), {static_cast<std::uint8_t>(std::min<std::size_t>(count, 255))}};
        }
        if (key == code("TC0P")) {
            // Without a temperature the key is answered as not found, not as zero degrees.
            if (auto t = cpuPackageTemperature(root_)) return floatValue(*t);
            return std::nullopt;
        }
        // Undoes the packing of code(), highest byte first.
        char c[4] = {static_cast<char>(key >> 24), static_cast<char>(key >> 16), static_cast<char>(key >> 8),
                     static_cast<char>(key)};
        if (c[0] != 'F' || c[1] < '0' || c[1] > '9') return std::nullopt;
        std::string suffix(c + 2, 2);
        // "F1Mx" reads the "_max" file of the second fan. The single digit limits these keys to
        // fans 0 to 9.
        const char* file = suffix == "Ac" ? "_input" : suffix == "Mn" ? "_min" : suffix == "Mx" ? "_max" : nullptr;
        if (!file) return std::nullopt;
        auto fans = fanPrefixes(root_);
        auto index = static_cast<std::size_t>(c[1] - '0');
        // With three fans, "F2Ac" is answered and "F3Ac" is not found.
        if (index >= fans.size()) return std::nullopt;
        auto text = readFirstLine(fans[index] + file);
        auto rpm = text ? parseUnsigned(*text) : std::nullopt;
        if (!rpm) return std::nullopt;
        return floatValue(static_cast<double>(*rpm));
    }

    std::string root_;
};

}  // namespace

std::vector<std::pair<std::string, double>> temperatureSensors(const std::string& root) {
    std::vector<std::pair<std::string, double>> sensors;
    for (const auto& device : awakeDevices(root)) {
        // A coretemp sensor labelled "Core 0" becomes "CPU Core 0". A driver in neither set is
        // used as the prefix itself, so an unlabelled temp1 of "nvme" becomes "nvme temp1".
        std::string prefix = kCPUDrivers.count(device.driver)   ? "CPU "
                             : kGPUDrivers.count(device.driver) ? "GPU "
                             : device.driver.empty()            ? ""
                                                                : device.driver + " ";
        for (unsigned n : numberedEntries(device.dir, "temp", "_input")) {
            std::string base = device.dir + "/temp" + std::to_string(n);
            auto value = milliCelsius(base + "_input");
            if (!value) continue;
            auto label = readFirstLine(base + "_label");
            sensors.emplace_back(prefix + (label && !label->empty() ? *label : "temp" + std::to_string(n)), *value);
        }
    }
    // Zones come after the hwmon sensors and are added even when those already include a CPU
    // temperature.
    for (auto& [type, value] : thermalZoneTemperatures(root, "x86_pkg_temp"))
        sensors.emplace_back("CPU " + type, value);
    return sensors;
}

std::unique_ptr<SMCController> openSMCController(const std::string& root) {
    // Only a missing or empty hwmon directory gives null. With devices but no fans, the controller
    // exists and answers "FNum" with 0.
    if (listDirectory(joinRoot(root, "/sys/class/hwmon")).empty()) return nullptr;
    return std::make_unique<HwmonController>(root);
}

}  // namespace Corvane::Platform
