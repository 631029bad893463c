// How full memory and how busy the CPU were over the last hour or day, with the range picker.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // What the popover measured, from its model.
    required property MeasurementsModel measured
    spacing: 8


    Item {
        width: root.width
        height: Math.max(label.implicitHeight, picker.implicitHeight)
        SectionLabel {
            id: label
            objectName: "historyTitle"
            text: root.measured.historyTitle
            kind: "history"
            anchors.verticalCenter: parent.verticalCenter
        }
        RangePicker {
            id: picker
            objectName: "rangePicker"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            selected: root.measured.historySegment
            onPicked: (hours) => root.measured.range = hours
        }
    }

    Card {
        objectName: "historyCharts"
        width: root.width
        visible: root.measured.historyDrawable
        Column {
            spacing: 14
            HistoryLine { width: parent.width; source: root.measured; series: "memory" }
            HistoryLine { width: parent.width; source: root.measured; series: "cpu" }
        }
    }

    Card {
        objectName: "historyFillsIn"
        width: root.width
        visible: !root.measured.historyDrawable
        Words {
            text: MeasureKit.fillsIn
            color: Style.secondary
            wrapMode: Text.Wrap
        }
    }
}
