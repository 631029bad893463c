#include "Quendle/views/CardList.h"

#include <array>

namespace Quendle {

namespace {
// How a role reads the card's content: an entry's text, flag or number, or whether an entry is there.
enum class Type { text, flag, number, presence };
struct Role {
    const char* name;
    const char* entry;
    Type type;
};
constexpr std::array<Role, 16> roles = {{
    {"title", "title", Type::text},
    {"detail", "detail", Type::text},
    {"impact", "impact", Type::text},
    {"impactLabel", "impactLabel", Type::text},
    {"accessibility", "accessibility", Type::text},
    {"row", "row", Type::text},
    {"fixTitle", "fixTitle", Type::text},
    {"confirmTitle", "confirmTitle", Type::text},
    {"question", "question", Type::text},
    {"stateText", "stateText", Type::text},
    {"askCopied", "askCopied", Type::flag},
    {"iconPath", "iconPath", Type::text},
    {"iconSymbol", "iconSymbol", Type::text},
    {"hasShare", "share", Type::presence},
    {"share", "share", Type::number},
    {"shareText", "shareText", Type::text},
}};

QByteArrayList cardRoles() {
    QByteArrayList names;
    for (const Role& r : roles) names << r.name;
    return names;
}

QVariant read(const QVariantMap& content, const Role& r) {
    const QString entry = QString::fromLatin1(r.entry);
    switch (r.type) {
        case Type::text: return content.value(entry).toString();
        case Type::flag: return content.value(entry).toBool();
        case Type::number: return content.value(entry).toDouble();
        case Type::presence: return content.contains(entry);
    }
    return {};
}
}  // namespace

CardList::CardList(QObject* parent) : KeyedRows(cardRoles(), parent) {}

void CardList::setCards(const QList<QPair<QString, QVariantMap>>& cards) {
    QList<Row> rows;
    for (const auto& [id, card] : cards) {
        QVariantList values;
        for (const Role& r : roles) values << read(card, r);
        rows << Row{id, values};
    }
    setRows(rows);
}

}  // namespace Quendle
