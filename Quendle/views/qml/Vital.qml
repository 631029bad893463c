// A measurement tile: label with its symbol, the value (red with a warning triangle on alert) and a
// small explanatory line of at most two lines. Its content sits at the top when the tile is
// stretched to the height of its row.
import QtQuick
import Quendle 1.0

Card {
    id: root
    property string label
    property string value
    property string sub
    property bool alert: false
    // The symbol name of what the tile measures, given with its reading.
    property string symbol

    Accessible.role: Accessible.StaticText
    Accessible.name: label + ", " + (alert ? "Warning, " : "") + value + ", " + sub

    Column {
        spacing: 2
        Row {
            spacing: 5
            Symbol { name: root.symbol; size: Style.subheadline; color: Style.secondary; anchors.verticalCenter: parent.verticalCenter }
            Words { text: root.label; style: "subheadline"; color: Style.secondary; anchors.verticalCenter: parent.verticalCenter }
        }
        Row {
            spacing: 4
            Symbol {
                name: "exclamationmark.triangle.fill"
                visible: root.alert
                size: Style.subheadline
                color: Style.red
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: "Warning"
            }
            MonoText {
                text: root.value
                style: "headline"
                color: root.alert ? Style.red : Style.primary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Words {
            width: parent.width
            text: root.sub
            style: "subheadline"
            color: Style.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
