// Where the memory goes: a stacked bar of the largest users and the rest, and a legend ending with
// the free memory.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property MeasurementsModel measured
    spacing: 8
    // One element for assistive technology, its children's labels combined; none of them is an
    // element of its own.
    Accessible.role: Accessible.StaticText
    Accessible.name: root.measured.memoryBarAccessible


    SectionLabel { text: "Where your memory is"; kind: "memoryBar"; Accessible.ignored: true }

    Card {
        width: root.width
        Column {
            spacing: 10

            Item {
                id: bar
                objectName: "memoryBar"
                width: parent.width
                height: 14
                // Segments keep their widths whatever their sum: what runs past the bar's end is cut off.
                clip: true
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: Style.quaternary
                    opacity: 0.5
                }
                Row {
                    spacing: 2
                    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
                    // qmllint disable unqualified
                    Repeater {
                        model: root.measured.slices
                        Rectangle {
                            required property string key
                            required property real bytes
                            required property real alpha
                            objectName: "segment_" + key
                            height: 14
                            radius: 3
                            color: Qt.rgba(1, 1, 1, alpha)
                            // The byte count animates, so a change of the slices glides while the
                            // first layout does not.
                            property real shownBytes: bytes
                            Behavior on shownBytes { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
                            width: MeasureKit.segmentWidth(shownBytes, bar.width, root.measured.memoryTotal)
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            Column {
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.measured.slices
                    Item {
                        id: row
                        required property string key
                        required property string name
                        required property string path
                        required property string symbol
                        required property real alpha
                        required property string amount
                        objectName: "sliceRow_" + key
                        width: parent.width
                        height: 16
                        Row {
                            spacing: 8
                            anchors.verticalCenter: parent.verticalCenter
                            Rectangle {
                                width: 10; height: 10; radius: 2
                                color: Qt.rgba(1, 1, 1, row.alpha)
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            AppIcon {
                                path: row.path
                                symbol: row.symbol
                                size: 16
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Words {
                                text: row.name
                                style: "subheadline"
                                elide: Text.ElideRight
                                Accessible.ignored: true
                                width: Math.min(implicitWidth, row.width - 34 - 8 - amountText.width - 8)
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MonoText {
                            id: amountText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.amount
                            style: "subheadline"
                            color: Style.secondary
                            Accessible.ignored: true
                        }
                    }
                }
                Item {
                    objectName: "freeRow"
                    width: parent.width
                    height: 16
                    Row {
                        spacing: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            width: 10; height: 10; radius: 2
                            color: "transparent"
                            border.width: 1
                            border.color: Style.secondary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Words { text: "Free"; style: "subheadline"; color: Style.secondary; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                    }
                    MonoText {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.measured.freeAmount
                        style: "subheadline"
                        color: Style.secondary
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
