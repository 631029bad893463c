// The small grey heading above a group of cards, with the symbol of its title when it has one.
import QtQuick
import Quendle 1.0

Row {
    id: root
    property string text
    // What the section is ("vitals", ...), which gives its symbol; none without it.
    property string kind
    property string symbol: MeasureKit.symbol(kind)

    spacing: 5
    Accessible.role: Accessible.Heading
    Accessible.name: text

    Symbol {
        name: root.symbol
        size: Style.subheadline
        color: Style.secondary
        anchors.verticalCenter: parent.verticalCenter
    }
    Words {
        text: root.text
        style: "subheadline"
        color: Style.secondary
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
}
