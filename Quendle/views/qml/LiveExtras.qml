// The live network speed, the temperatures when the machine reports one, and a card per fan.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property MeasurementsModel measured
    spacing: 8


    SectionLabel { text: "Network and sensors"; kind: "sensors" }

    TileGrid { width: root.width; tiles: root.measured.networkTiles }
    TileGrid {
        objectName: "temperatureRow"
        width: root.width
        visible: root.measured.temperatureTiles.count > 0
        tiles: root.measured.temperatureTiles
    }

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
    // qmllint disable unqualified
    Repeater {
        model: root.measured.fans
        Card {
            id: fan
            required property int index
            required property string name
            required property real share
            required property string speed
            required property string caption
            objectName: "fan_" + index
            width: root.width
            Column {
                spacing: 8
                Item {
                    width: parent.width
                    height: Math.max(nameRow.implicitHeight, speedText.implicitHeight)
                    Row {
                        id: nameRow
                        spacing: 5
                        Symbol { name: "fan"; size: Style.subheadline; color: Style.primary; anchors.verticalCenter: parent.verticalCenter }
                        Words { text: fan.name; style: "subheadline"; anchors.verticalCenter: parent.verticalCenter }
                    }
                    MonoText {
                        id: speedText
                        anchors.right: parent.right
                        text: fan.speed
                        style: "subheadline"
                        weight: Font.Medium
                    }
                }
                ShareBar { width: parent.width; share: fan.share }
                Words {
                    width: parent.width
                    text: fan.caption
                    style: "subheadline"
                    color: Style.secondary
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    // qmllint enable unqualified
}
