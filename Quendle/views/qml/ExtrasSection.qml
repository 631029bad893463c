// Below the details: the history charts, then the live readings, 20 points apart as the popover's
// sections are.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property MeasurementsModel measured
    spacing: 20

    HistoryCard { width: root.width; measured: root.measured }
    LiveExtras { width: root.width; measured: root.measured }
}
