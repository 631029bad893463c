// An application's own icon when its path gives one, otherwise its symbol on a tinted tile.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property string path
    property string symbol
    property real size: 20

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    AppIconImage {
        id: image
        objectName: "appIconImage"
        anchors.fill: parent
        path: root.path
        visible: valid
    }
    Rectangle {
        objectName: "appIconTile"
        anchors.fill: parent
        visible: !image.valid
        radius: root.size * 0.25
        color: Qt.rgba(1, 1, 1, 0.06)  // the quaternary style at opacity 0.6
        Symbol {
            anchors.centerIn: parent
            name: root.symbol
            size: root.size * 0.5
            font.weight: Font.DemiBold
            color: Style.secondary
        }
    }
}
