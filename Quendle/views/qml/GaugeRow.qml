// The three gauges side by side: memory, CPU and disk.
import QtQuick
import Quendle 1.0

Row {
    id: root
    // What the popover measured, from its model.
    required property MeasurementsModel measured
    spacing: 8


    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
    // qmllint disable unqualified
    Repeater {
        model: root.measured.rings
        Ring {
            required label
            required share
            required value
            required alert
            width: (root.width - 2 * root.spacing) / 3
        }
    }
    // qmllint enable unqualified
}
