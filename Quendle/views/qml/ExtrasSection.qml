// Below the details: the history charts, then the live readings, 20 points apart as the popover's
// sections are.
import QtQuick
import Quendle 1.0

Column {
    id: root
    property QtObject monitor: null
    spacing: 20

    HistoryCard { width: root.width; monitor: root.monitor }
    LiveExtras { width: root.width; monitor: root.monitor }
}
