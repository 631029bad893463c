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
        first: measured.networkTiles[0]
        second: measured.networkTiles[1]
    }
    TileRow {
        objectName: "temperatureRow"
        width: root.width
        visible: measured.temperatureTiles.length > 0
        first: measured.temperatureTiles[0]
        second: measured.temperatureTiles[1]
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
}
