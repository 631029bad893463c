// An indeterminate progress spinner: twelve ticks turning in steps.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property real size: 16
    implicitWidth: size
    implicitHeight: size

    Item {
        id: wheel
        anchors.fill: parent
        // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
        // qmllint disable unqualified
        Repeater {
            model: 12
            Rectangle {
                required property int index
                x: (root.size - width) / 2
                y: 0
                width: Math.max(1.5, root.size / 9)
                height: root.size * 0.28
                radius: width / 2
                color: Style.primary
                opacity: 0.2 + 0.8 * (index / 11)
                transform: Rotation { origin.x: width / 2; origin.y: root.size / 2; angle: index * 30 }
            }
        }
        // qmllint enable unqualified
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 1000; loops: Animation.Infinite
            running: root.visible
        }
    }
}
