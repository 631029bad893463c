#pragma once
// The one table from the symbol names the views use (system-symbol names such as "memorychip") to
// glyphs of the Material Icons font. Views keep the symbol names; only drawing asks this table.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace Quendle::Glyphs {

struct Entry {
    std::string_view symbol;    // the name the views use
    std::string_view material;  // the Material Icons name of the glyph, for whoever reads the table
    char16_t codePoint;         // the glyph in the Material Icons font
};

// The font family that holds the glyphs.
inline constexpr std::string_view family = "Material Icons";

// Every entry, in table order.
const std::vector<Entry>& table();
// The glyph for a symbol name (exact, case-sensitive); nothing for an unknown name.
std::optional<char16_t> codePoint(std::string_view symbol);

// The table for QML, as the singleton `Glyphs`.
class Bridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Glyphs)
    QML_SINGLETON
    Q_PROPERTY(QString family READ fontFamily CONSTANT)
public:
    using QObject::QObject;
    QString fontFamily() const { return QString::fromUtf8(family.data(), qsizetype(family.size())); }
    // The glyph as a one-character string; empty for an unknown name.
    Q_INVOKABLE QString glyph(const QString& symbol) const;
    Q_INVOKABLE bool has(const QString& symbol) const;
};

}  // namespace Quendle::Glyphs
