// The three gauges side by side: memory, CPU and disk.
import QtQuick
import Quendle 1.0

Row {
    id: root
    property alias monitor: measured.monitor
    spacing: 8

    Measurements { id: measured }

    Repeater {
        model: measured.rings
        Ring {
            required property var modelData
            width: (root.width - 2 * root.spacing) / 3
            label: modelData.label
            share: modelData.share
            value: modelData.value
            alert: modelData.alert
        }
    }
}
