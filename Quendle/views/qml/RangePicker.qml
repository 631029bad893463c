// A small two-segment picker: "1 hour" and "24 hours". `selected` is the chosen segment's index,
// -1 when neither is chosen. Tab reaches each segment and Space picks it.
import QtQuick
import Quendle 1.0

Rectangle {
    id: root
    property int selected: -1
    signal picked(int hours)

    readonly property var choices: [{ "title": "1 hour", "hours": 1 }, { "title": "24 hours", "hours": 24 }]

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 20
    radius: 6
    color: Qt.rgba(1, 1, 1, 0.08)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.06)
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Range"

    Row {
        id: segments
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
        // qmllint disable unqualified
        Repeater {
            model: root.choices
            Rectangle {
                id: segment
                required property var modelData
                required property int index
                objectName: "range_" + modelData.hours
                readonly property bool chosen: root.selected === index
                width: label.implicitWidth + 16
                height: 16
                radius: 4
                color: chosen ? Qt.rgba(0.5, 0.5, 0.5, 1) : "transparent"
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: chosen
                activeFocusOnTab: true
                Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) root.picked(segment.modelData.hours) }
                FocusMark { shown: segment.activeFocus; controlRadius: segment.radius }
                Words {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData.title
                    style: "caption"
                    font.weight: Font.Medium
                    color: segment.chosen ? Style.primary : Style.secondary
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.picked(segment.modelData.hours)
                }
            }
        }
        // qmllint enable unqualified
    }
}
