// A thin bar that fills to a fraction: at least 4 points, at most the full width.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property real share: 0

    implicitHeight: 4
    height: 4
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: Style.quaternary
        opacity: 0.6
    }
    Rectangle {
        objectName: "shareFill"
        height: parent.height
        radius: 2
        color: Style.primary
        opacity: 0.7
        property real shownShare: root.share
        Behavior on shownShare { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
        width: MeasureKit.shareFill(shownShare, root.width)
    }
}
