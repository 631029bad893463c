/*
 * Reads controller values by exchanging fixed-layout records with the device. Each read takes two
 * calls: the first learns the value's size and type, the second fetches its bytes. number() then
 * decodes the bytes by type, and the fan and temperature readers build on that pair. One lock
 * spans both calls, so reads from several threads cannot interleave. An absent key, a failed call
 * or an undecoded type gives an empty optional.
 */
#include "Corvane/SMC.h"

#include <cstring>

namespace Corvane {

namespace {

// Byte offsets within a record: key, size and type are 32-bit fields, result and command are
// single bytes.
constexpr std::size_t kKey = 0, kDataSize = 28, kDataType = 32, kResult = 40, kCommand = 42, kData = 48;
constexpr std::uint8_t kGetKeyInfo = 9, kReadKeyBytes = 5;

// Writes the lowest byte first: 0x464E756D is stored as 6D 75 4E 46. get() reverses this.
void put(SMC::Record& record, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

SMC::SMC(std::unique_ptr<Platform::SMCController> connection) : connection_(std::move(connection)) {}

std::unique_ptr<SMC> SMC::open(const std::string& root) {
    auto controller = Platform::openSMCController(root);
    if (!controller) return nullptr;
    return std::make_unique<SMC>(std::move(controller));
}

SMC* SMC::shared() {
    static SMC* const connection = open().release();  // kept until the process ends
    return connection;
}

std::uint32_t SMC::get(const Record& record, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(record[at + i]) << (8 * i);
    return value;
}

// Unpacks the highest byte first. A byte of 0x80 or more gives an empty string, which matches no
// type in number().
std::string SMC::string(std::uint32_t code) {
    std::string text;
    for (int shift : {24, 16, 8, 0}) {
        auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
        if (c >= 0x80) return {};
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::optional<SMC::Record> SMC::call(const Record& input) {
    return connection_ ? connection_->call(input) : std::nullopt;
}

std::optional<SMC::Value> SMC::read(const std::string& key) {
    std::lock_guard guard(lock_);
    std::uint32_t number = 0;
    // The first character ends up in the highest byte, so "FNum" becomes 0x464E756D; characters
    // past the fourth are ignored.
    for (std::size_t i = 0; i < key.size() && i < 4; ++i) number = number << 8 | static_cast<unsigned char>(key[i]);

    Record request{};
    put(request, kKey, number);
    request[kCommand] = kGetKeyInfo;
    auto info = call(request);
    if (!info || (*info)[kResult] != 0) return std::nullopt;
    std::uint32_t size = get(*info, kDataSize);
    std::uint32_t type = get(*info, kDataType);
    // Limits the copy at the end to 32 bytes from offset 48.
    if (size < 1 || size > 32) return std::nullopt;

    // The request still holds the key. One byte is enough for a size of at most 32, as the field's
    // other three are still zero.
    request[kDataSize] = static_cast<std::uint8_t>(size & 0xFF);
    request[kCommand] = kReadKeyBytes;
    auto answer = call(request);
    if (!answer || (*answer)[kResult] != 0) return std::nullopt;
    return Value{string(type), std::vector<std::uint8_t>(answer->begin() + kData, answer->begin() + kData + size)};
}

std::optional<double> SMC::number(const Value& value) {
    const auto& b = value.bytes;
    // Floats arrive lowest byte first, unlike the integer and fixed-point types below.
    if (value.type == "flt " && b.size() >= 4) {
        std::uint32_t bits = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        float f;
        std::memcpy(&f, &bits, 4);
        return static_cast<double>(f);
    }
    // Two fraction bits: bytes 1F 40 are 8000, which gives 2000.
    if (value.type == "fpe2" && b.size() >= 2) return static_cast<double>(b[0] << 8 | b[1]) * 0.25;
    // Signed, with eight fraction bits: 32 80 gives 50.5 and FF 80 gives -0.5.
    if (value.type == "sp78" && b.size() >= 2)
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] << 8 | b[1]))) / 256.0;
    if (value.type == "ui8 " && b.size() >= 1) return static_cast<double>(b[0]);
    if (value.type == "ui16" && b.size() >= 2) return static_cast<double>(b[0] << 8 | b[1]);
    return std::nullopt;
}

std::vector<SensorReading::Fan> SMC::fans() {
    std::vector<SensorReading::Fan> fans;
    auto count = read("FNum");
    auto n = count ? number(*count) : std::nullopt;
    // Written as a negated range so that NaN is refused too. A count below 10 keeps the fan number
    // to one digit and the keys to four characters.
    if (!n || !(*n > 0 && *n < 10)) return fans;
    auto valueOf = [&](const std::string& key) -> std::optional<double> {
        auto value = read(key);
        return value ? number(*value) : std::nullopt;
    };
    for (int i = 0; i < static_cast<int>(*n); ++i) {
        std::string prefix = "F" + std::to_string(i);
        auto rpm = valueOf(prefix + "Ac");
        // A fan without a speed is skipped, so a position in the result need not be the fan's
        // number.
        if (!rpm) continue;
        fans.push_back({*rpm, valueOf(prefix + "Mn").value_or(0), valueOf(prefix + "Mx").value_or(0)});
    }
    return fans;
}

std::optional<double> SMC::intelCPUTemperature() {
    for (const char* key : {"TC0P", "TC0D", "TC0E", "TC0F"}) {
        auto value = read(key);
        auto celsius = value ? number(*value) : std::nullopt;
        // An implausible reading counts as absent, and the next key is tried.
        if (celsius && *celsius > 5 && *celsius < 130) return celsius;
    }
    return std::nullopt;
}

}  // namespace Corvane
