#pragma once
// The system management controller: values read by their four-character keys, the numeric types
// that matter decoded, the fans and the processor temperature.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Sensors.h"
#include "Corvane/platform/Platform.h"

namespace Corvane {

class SMC {
public:
    using Record = Platform::SMCController::Record;

    // A connection over an opened controller.
    explicit SMC(std::unique_ptr<Platform::SMCController> connection);
    // Opens this machine's controller (below `root`); nothing when there is none.
    static std::unique_ptr<SMC> open(const std::string& root = "/");
    // The process's connection, opened on first use; null when there is no controller (not
    // tried again).
    static SMC* shared();

    std::vector<SensorReading::Fan> fans();
    std::optional<double> intelCPUTemperature();

private:
    struct Value {
        std::string type;
        std::vector<std::uint8_t> bytes;
    };

    std::optional<Record> call(const Record& input);
    std::optional<Value> read(const std::string& key);
    static std::optional<double> number(const Value& value);
    static std::string string(std::uint32_t code);
    static std::uint32_t get(const Record& record, std::size_t at);

    std::unique_ptr<Platform::SMCController> connection_;
    std::mutex lock_;
};

}  // namespace Corvane
