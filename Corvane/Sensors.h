#pragma once
// Processor and graphics temperatures and the fans' speeds.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvane {

class SMC;

struct SensorReading {
    struct Fan {
        double rpm = 0;
        double min = 0;  // 0 when the controller does not give it
        double max = 0;
        // Where rpm sits between min and max, clamped to 0...1; 0 without a range.
        double share() const;
        bool operator==(const Fan&) const = default;
    };

    std::optional<double> cpu;  // degrees Celsius, the hottest processor sensor
    std::optional<double> gpu;  // degrees Celsius, the hottest graphics sensor
    std::vector<Fan> fans;      // in fan index order

    bool isEmpty() const { return !cpu && !gpu && fans.empty(); }
    bool operator==(const SensorReading&) const = default;
};

using TemperaturePair = std::pair<std::optional<double>, std::optional<double>>;  // (cpu, gpu)

namespace Sensors {

// Reads afresh: fans from the system management controller, temperatures from the sensor list,
// the controller's processor temperature when the list has none.
SensorReading read();
// The same from a given controller (may be null) and sensor-list result.
SensorReading read(SMC* smc, const TemperaturePair& sensors);

// (cpu, gpu): the largest plausible value (5 < v < 130) among the readings whose lower-cased name
// contains "tdie", "acc mtr" or "cpu", and among those whose name contains "gpu".
TemperaturePair pick(const std::vector<std::pair<std::string, double>>& readings);

}  // namespace Sensors

namespace HIDTemperatures {
// The temperature sensors below `root`, picked.
TemperaturePair read(const std::string& root = "/");
}  // namespace HIDTemperatures

}  // namespace Corvane
