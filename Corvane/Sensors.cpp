/*
 * Gathers fan speeds and temperatures into one reading. The read without arguments fetches the
 * shared controller and the picked sensor list, then passes both to the overload that fills the
 * reading.
 */
#include "Corvane/Sensors.h"

#include <algorithm>

#include "Corvane/SMC.h"
#include "Corvane/Text.h"
#include "Corvane/platform/Platform.h"

namespace Corvane {

double SensorReading::Fan::share() const {
    // Written as a negation so that a NaN bound is refused too and the divisor below is above
    // zero: 3000 between 2000 and 6000 gives 0.25.
    if (!(min < max)) return 0;
    return std::clamp((rpm - min) / (max - min), 0.0, 1.0);
}

TemperaturePair Sensors::pick(const std::vector<std::pair<std::string, double>>& readings) {
    std::optional<double> cpu, gpu;
    auto raise = [](std::optional<double>& slot, double value) { slot = slot ? std::max(*slot, value) : value; };
    for (const auto& [name, value] : readings) {
        if (!(value > 5 && value < 130)) continue;
        std::string lower = Text::lowercased(name);
        auto has = [&](const char* fragment) { return lower.find(fragment) != std::string::npos; };
        if (has("tdie") || has("acc mtr") || has("cpu")) raise(cpu, value);
        if (has("gpu")) raise(gpu, value);
    }
    return {cpu, gpu};
}

TemperaturePair HIDTemperatures::read(const std::string& root) {
    return Sensors::pick(Platform::temperatureSensors(root));
}

SensorReading Sensors::read(SMC* smc, const TemperaturePair& sensors) {
    SensorReading reading;
    if (smc) reading.fans = smc->fans();
    reading.cpu = sensors.first;
    reading.gpu = sensors.second;
    // The controller is asked just when the list gave no processor value; gpu has no such
    // fallback.
    if (!reading.cpu && smc) reading.cpu = smc->intelCPUTemperature();
    return reading;
}

SensorReading Sensors::read() {
    SMC* smc = SMC::shared();
    return read(smc, HIDTemperatures::read());
}

}  // namespace Corvane
