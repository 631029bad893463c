// Measurement tiles two by two, 8 points apart, the tiles of a row as tall as the taller one.
import QtQuick
import QtQuick.Layouts
import Quendle 1.0

GridLayout {
    id: root
    // The tiles, keyed by what each measures.
    required property KeyedRows tiles
    columns: 2
    columnSpacing: 8
    rowSpacing: 8

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
    // qmllint disable unqualified
    Repeater {
        model: root.tiles
        Vital {
            required property string key
            required label
            required value
            required sub
            required alert
            required symbol
            objectName: "tile_" + key
            Layout.preferredWidth: (root.width - root.columnSpacing) / 2
            Layout.fillHeight: true
        }
    }
    // qmllint enable unqualified
}
