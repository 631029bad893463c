#include "Quendle/views/CardList.h"

#include <array>

namespace Quendle {

namespace {
enum class Type { text, flag, number };
struct Role {
    const char* name;
    Type type;
};
constexpr std::array<Role, 16> roles = {{
    {"title", Type::text},
    {"detail", Type::text},
    {"impact", Type::text},
    {"impactLabel", Type::text},
    {"accessibility", Type::text},
    {"row", Type::text},
    {"fixTitle", Type::text},
    {"confirmTitle", Type::text},
    {"question", Type::text},
    {"stateText", Type::text},
    {"askCopied", Type::flag},
    {"iconPath", Type::text},
    {"iconSymbol", Type::text},
    {"hasShare", Type::flag},
    {"share", Type::number},
    {"shareText", Type::text},
}};
constexpr int firstRole = Qt::UserRole + 1;
}  // namespace

QVariant CardList::data(const QModelIndex& index, int role) const {
    if (role == Qt::UserRole) return KeyedList::data(index, role);
    const int at = role - firstRole;
    if (!index.isValid() || index.row() >= count() || at < 0 || at >= int(roles.size())) return {};
    const QVariantMap content = content_.value(keys().at(index.row()));
    const Role& r = roles[std::size_t(at)];
    if (QByteArray(r.name) == "hasShare") return content.contains(QStringLiteral("share"));
    const QVariant value = content.value(QString::fromLatin1(r.name));
    switch (r.type) {
        case Type::text: return value.toString();
        case Type::flag: return value.toBool();
        case Type::number: return value.toDouble();
    }
    return {};
}

QHash<int, QByteArray> CardList::roleNames() const {
    QHash<int, QByteArray> names = KeyedList::roleNames();
    for (std::size_t i = 0; i < roles.size(); ++i) names.insert(firstRole + int(i), roles[i].name);
    return names;
}

void CardList::setCards(const QList<QPair<QString, QVariantMap>>& cards) {
    QHash<QString, QVariantMap> content;
    QStringList ids;
    for (const auto& [id, card] : cards) {
        ids << id;
        content.insert(id, card);
    }
    const QHash<QString, QVariantMap> before = std::exchange(content_, content);
    setKeys(ids);
    for (int i = 0; i < count(); ++i) {
        const auto old = before.constFind(keys().at(i));
        if (old != before.constEnd() && *old != content_.value(keys().at(i))) emit dataChanged(index(i), index(i));
    }
}

}  // namespace Quendle
