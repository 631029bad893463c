// A slice of a dark menu bar around the gauge glyph, for the menu-bar shots: the Wi-Fi symbol,
// the glyph on a faint rounded highlight, the battery and a fixed clock. No background of its own.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property real glyphLevel: 0.64
    property color glyphColor: "white"

    implicitWidth: row.implicitWidth + 36
    implicitHeight: 34

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 18

        Symbol {
            name: "wifi"
            size: 15
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 20 + 14
            height: 20 + 6
            radius: 6
            color: Qt.rgba(1, 1, 1, 0.16)
            WooshGlyph {
                x: 7
                y: 3
                width: 20
                height: 20
                level: root.glyphLevel
                color: root.glyphColor
            }
        }
        Symbol {
            name: "battery.75percent"
            size: 15
            color: "white"
            rotation: 90
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Wed 9:41"
            font.family: Style.family
            font.pixelSize: 15
            font.weight: Font.Medium
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
