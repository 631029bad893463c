// The "Measured" grid: four rows of two tiles, the tiles of a row equally tall.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property Measurements measured
    spacing: 8


    SectionLabel { text: "Measured"; kind: "vitals" }

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
    // qmllint disable unqualified
    Repeater {
        model: root.measured.tiles.length / 2
        TileRow {
            required property int index
            width: root.width
            first: root.measured.tiles[2 * index]
            second: root.measured.tiles[2 * index + 1]
        }
    }
    // qmllint enable unqualified
}
