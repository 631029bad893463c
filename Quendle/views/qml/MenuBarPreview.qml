// A slice of a menu bar around the app's item, for the popover snapshots: the Wi-Fi symbol, the
// highlighted item (icon and name), the icon alone, the battery and a fixed clock. Every colour
// and the icon's level come from the builder.
import QtQuick
import Quendle 1.0

Rectangle {
    id: root
    property string displayName
    property real glyphLevel: 0.64
    property color glyphColor: "white"
    property color barColor: "black"
    property color ink: "white"

    color: barColor
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 26

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 14

        Symbol {
            name: "wifi"
            size: 13
            color: root.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: item.implicitWidth + 12
            height: item.implicitHeight + 4
            radius: 5
            color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.12)
            Row {
                id: item
                anchors.centerIn: parent
                spacing: 5
                WooshGlyph {
                    width: 18
                    height: 18
                    level: root.glyphLevel
                    color: root.glyphColor
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: root.displayName
                    textFormat: Text.PlainText
                    font.family: Style.family
                    font.pixelSize: 13
                    color: root.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        WooshGlyph {
            width: 18
            height: 18
            level: root.glyphLevel
            color: root.glyphColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Symbol {
            name: "battery.75percent"
            size: 13
            color: root.ink
            rotation: 90
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Wed 12:40"
            font.family: Style.family
            font.pixelSize: 13
            color: root.ink
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
