#include "Corvane/Sensors.h"

#include <utf8proc.h>

#include <algorithm>

#include "Corvane/SMC.h"
#include "Corvane/platform/Platform.h"

namespace Corvane {

double SensorReading::Fan::share() const {
    if (!(min < max)) return 0;
    return std::clamp((rpm - min) / (max - min), 0.0, 1.0);
}

namespace {

std::string lowercased(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t at = 0, length = static_cast<utf8proc_ssize_t>(text.size());
    while (at < length) {
        utf8proc_int32_t code = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes + at, length - at, &code);
        if (used <= 0) {  // not UTF-8: kept as it is
            out.push_back(text[static_cast<std::size_t>(at++)]);
            continue;
        }
        utf8proc_uint8_t encoded[4];
        utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(code), encoded);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
        at += used;
    }
    return out;
}

}  // namespace

TemperaturePair Sensors::pick(const std::vector<std::pair<std::string, double>>& readings) {
    std::optional<double> cpu, gpu;
    auto raise = [](std::optional<double>& slot, double value) { slot = slot ? std::max(*slot, value) : value; };
    for (const auto& [name, value] : readings) {
        if (!(value > 5 && value < 130)) continue;
        std::string lower = lowercased(name);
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
    if (!reading.cpu && smc) reading.cpu = smc->intelCPUTemperature();
    return reading;
}

SensorReading Sensors::read() {
    SMC* smc = SMC::shared();
    return read(smc, HIDTemperatures::read());
}

}  // namespace Corvane
