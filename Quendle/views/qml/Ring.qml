// One gauge: a 56-point ring whose arc fills to the share (never less than a dot, never more than
// a full turn), the percentage in its centre, the label and the value under it.
import QtQuick
import QtQuick.Shapes
import Quendle 1.0

Item {
    id: root
    property string label
    property real share: 0
    property string value
    property bool alert: false

    property real drawnArc: MeasureKit.ringArc(share)
    Behavior on drawnArc { NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }

    // The centre figure counts to a new share; the text at rest is always the share's own.
    property real countedShare: share
    Behavior on countedShare { NumberAnimation { id: counting; duration: 400; easing.type: Easing.OutCubic } }

    implicitWidth: 56
    implicitHeight: content.implicitHeight + 8

    Accessible.role: Accessible.StaticText
    Accessible.name: MeasureKit.ringAccessible(label, share, value)

    Column {
        id: content
        y: 4
        width: root.width
        spacing: 10

        Item {
            objectName: "ringDial"
            width: 56
            height: 56
            anchors.horizontalCenter: parent.horizontalCenter

            Shape {
                anchors.fill: parent
                antialiasing: true
                ShapePath {
                    strokeColor: Style.quaternary
                    strokeWidth: 6
                    fillColor: "transparent"
                    capStyle: ShapePath.FlatCap
                    PathAngleArc { centerX: 28; centerY: 28; radiusX: 25; radiusY: 25; startAngle: -90; sweepAngle: 360 }
                }
            }
            Shape {
                objectName: "ringArc"
                anchors.fill: parent
                antialiasing: true
                readonly property color arcColor: root.alert ? Style.red : Style.primary
                ShapePath {
                    strokeColor: root.alert ? Style.red : Style.primary
                    strokeWidth: 6
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc { centerX: 28; centerY: 28; radiusX: 25; radiusY: 25; startAngle: -90; sweepAngle: 360 * root.drawnArc }
                }
            }
            // 12-point semibold digits: the headline face scaled down.
            MonoText {
                objectName: "ringPercent"
                anchors.centerIn: parent
                text: MeasureKit.percent(counting.running ? root.countedShare : root.share)
                style: "headline"
                scale: 12 / 13
            }
        }

        Column {
            width: parent.width
            spacing: 2
            Words {
                text: root.label
                style: "subheadline"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            // One line, shrinking to 0.8 of its size before it is cut.
            Item {
                width: parent.width
                height: valueText.implicitHeight
                clip: valueText.implicitWidth * 0.8 > width
                MonoText {
                    id: valueText
                    objectName: "ringValue"
                    anchors.centerIn: parent
                    text: root.value
                    style: "caption"
                    color: Style.secondary
                    scale: implicitWidth > parent.width ? Math.max(0.8, parent.width / implicitWidth) : 1
                }
            }
        }
    }
}
