// "Also using memory": the largest groups that no recommendation speaks for, then a footnote.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property MeasurementsModel measured
    spacing: 8


    SectionLabel { text: "Also using memory"; kind: "topUsers" }

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
    // qmllint disable unqualified
    Repeater {
        model: root.measured.topUsers
        Card {
            id: card
            required property string key
            required property string name
            required property string path
            required property string symbol
            required property string cpu
            required property string amount
            required property string accessible
            objectName: "topUser_" + key
            width: root.width
            Accessible.role: Accessible.StaticText
            Accessible.name: card.accessible
            Item {
                height: 20
                AppIcon {
                    id: icon
                    path: card.path
                    symbol: card.symbol
                    size: 20
                    anchors.verticalCenter: parent.verticalCenter
                }
                Words {
                    x: icon.width + 10
                    width: Math.max(0, figures.x - x - 8)
                    text: card.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    anchors.verticalCenter: parent.verticalCenter
                }
                Row {
                    id: figures
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    MonoText {
                        visible: card.cpu.length > 0
                        text: card.cpu
                        style: "subheadline"
                        color: Style.secondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Item {
                        width: Math.max(56, memory.implicitWidth)
                        height: memory.implicitHeight
                        anchors.verticalCenter: parent.verticalCenter
                        MonoText {
                            id: memory
                            anchors.right: parent.right
                            text: card.amount
                            weight: Font.Medium
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    Words {
        width: root.width
        text: MeasureKit.topUsersFootnote
        style: "subheadline"
        color: Style.secondary
        wrapMode: Text.Wrap
    }
}
