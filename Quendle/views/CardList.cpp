/*
 * Serves each card's content map to QML through a fixed table that pairs a role name with a
 * content entry and a way to read it. setCards stores the contents, lets the inherited setKeys
 * turn the ids into row changes, then announces the surviving rows whose content differs. data
 * goes the other way: from the row to its key, from the key to the stored map, and from there to
 * the entry the role names.
 */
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
// A role's number is this base plus its position in the table, which leaves Qt::UserRole itself to
// KeyedList's key: "title" is UserRole + 1 and "shareText", at position 15, is UserRole + 16.
constexpr int firstRole = Qt::UserRole + 1;
}  // namespace

QVariant CardList::data(const QModelIndex& index, int role) const {
    if (role == Qt::UserRole) return KeyedList::data(index, role);
    const int at = role - firstRole;
    if (!index.isValid() || index.row() >= count() || at < 0 || at >= int(roles.size())) return {};
    const QVariantMap content = content_.value(keys().at(index.row()));
    const Role& r = roles[std::size_t(at)];
    const QString entry = QString::fromLatin1(r.entry);
    switch (r.type) {
        case Type::text: return content.value(entry).toString();
        case Type::flag: return content.value(entry).toBool();
        case Type::number: return content.value(entry).toDouble();
        // Tells a missing share from a share of 0, which the number role reads alike.
        case Type::presence: return content.contains(entry);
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
    // The new content must be in place before setKeys, because a view can read the roles of a row
    // as soon as its insertion is announced. The old map is kept for the comparison below.
    const QHash<QString, QVariantMap> before = std::exchange(content_, content);
    setKeys(ids);
    for (int i = 0; i < count(); ++i) {
        // A key without old content belongs to a row just inserted, which needs no dataChanged.
        const auto old = before.constFind(keys().at(i));
        if (old != before.constEnd() && *old != content_.value(keys().at(i))) emit dataChanged(index(i), index(i));
    }
}

}  // namespace Quendle
