#include "Quendle/views/CardKit.h"

#include <regex>

#include "Quendle/views/Visual.h"

namespace Quendle::CardKit {

std::string keepingUnits(const std::string& text) {
    // ECMAScript \d is the ASCII digits only, as the rule wants.
    static const std::regex unit(R"((\d) (GB|MB|TB|days|cores))");
    return std::regex_replace(text, unit, "$1\xC2\xA0$2");
}

QString Bridge::keepingUnits(const QString& text) const {
    return QString::fromStdString(CardKit::keepingUnits(text.toStdString()));
}

}  // namespace Quendle::CardKit
