// The live network speed, the temperatures when the machine reports one, and a card per fan.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property Measurements measured
    spacing: 8


    SectionLabel { text: "Network and sensors"; kind: "sensors" }

    TileRow {
        width: root.width
        first: root.measured.networkTiles[0]
        second: root.measured.networkTiles[1]
    }
    TileRow {
        objectName: "temperatureRow"
        width: root.width
        visible: root.measured.temperatureTiles.length > 0
        first: root.measured.temperatureTiles[0]
        second: root.measured.temperatureTiles[1]
    }

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
    // qmllint disable unqualified
    Repeater {
        model: root.measured.fans
        Card {
            id: fan
            required property var modelData
            required property int index
            objectName: "fan_" + index
            width: root.width
            Column {
                spacing: 8
                Item {
                    width: parent.width
                    height: Math.max(name.implicitHeight, speed.implicitHeight)
                    Row {
                        id: name
                        spacing: 5
                        Symbol { name: "fan"; size: Style.subheadline; color: Style.primary; anchors.verticalCenter: parent.verticalCenter }
                        Words { text: fan.modelData.name; style: "subheadline"; anchors.verticalCenter: parent.verticalCenter }
                    }
                    MonoText {
                        id: speed
                        anchors.right: parent.right
                        text: fan.modelData.speed
                        style: "subheadline"
                        weight: Font.Medium
                    }
                }
                ShareBar { width: parent.width; share: fan.modelData.share }
                Words {
                    width: parent.width
                    text: fan.modelData.caption
                    style: "subheadline"
                    color: Style.secondary
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    // qmllint enable unqualified
}
