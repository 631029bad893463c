// The "Measured" grid: four rows of two tiles, the tiles of a row equally tall.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property MeasurementsModel measured
    spacing: 8


    SectionLabel { text: "Measured"; kind: "vitals" }

    TileGrid { width: root.width; tiles: root.measured.tiles }
}
