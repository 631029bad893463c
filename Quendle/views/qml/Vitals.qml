// The "Measured" grid: four rows of two tiles, the tiles of a row equally tall.
import QtQuick
import Quendle 1.0

Column {
    id: root
    property alias monitor: measured.monitor
    spacing: 8

    Measurements { id: measured }

    SectionLabel { text: "Measured"; symbol: Measure.symbol(text) }

    Repeater {
        model: measured.tiles.length / 2
        TileRow {
            required property int index
            width: root.width
            first: measured.tiles[2 * index]
            second: measured.tiles[2 * index + 1]
        }
    }
}
