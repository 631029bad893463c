// An application icon or symbol tile: the AppIcon view where this build has it, else the symbol tile.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property string path
    property string symbol
    property real size: 28
    readonly property bool hasAppIcon: CardKit.hasView("AppIcon")

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Slot {
        anchors.fill: parent
        view: root.hasAppIcon ? "AppIcon" : ""
        properties: ({ path: root.path, symbol: root.symbol, size: root.size })
    }
    Rectangle {
        visible: !root.hasAppIcon
        anchors.fill: parent
        radius: root.size * 0.25
        color: Qt.rgba(1, 1, 1, 0.10 * 0.6)
        Symbol {
            anchors.centerIn: parent
            name: root.symbol
            font.pixelSize: Math.round(root.size * 0.5 * 1.15)
            font.weight: Font.DemiBold
            color: Style.secondary
        }
    }
}
