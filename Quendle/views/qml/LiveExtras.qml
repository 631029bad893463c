// The live network speed, the temperatures when the machine reports one, and a card per fan.
import QtQuick
import Quendle 1.0

Column {
    id: root
    property alias monitor: measured.monitor
    spacing: 8

    Measurements { id: measured }

    SectionLabel { text: "Network and sensors"; symbol: Measure.symbol(text) }

    TileRow {
        width: root.width
        left: measured.networkTiles[0]
        right: measured.networkTiles[1]
    }
    TileRow {
        objectName: "temperatureRow"
        width: root.width
        visible: measured.temperatureTiles.length > 0
        left: measured.temperatureTiles[0]
        right: measured.temperatureTiles[1]
    }

    Repeater {
        model: measured.fans
        Card {
            id: fan
            required property var modelData
            required property int index
            objectName: "fan_" + index
            width: root.width
            Column {
                spacing: 8
                Item {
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
                ShareBar { share: fan.modelData.share }
                Words {
                    text: fan.modelData.caption
                    style: "subheadline"
                    color: Style.secondary
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
