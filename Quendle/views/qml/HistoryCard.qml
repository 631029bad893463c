// How full memory and how busy the CPU were over the last hour or day, with the range picker.
import QtQuick
import Quendle 1.0

Column {
    id: root
    property alias monitor: measured.monitor
    spacing: 8

    Measurements { id: measured }

    Item {
        width: root.width
        height: Math.max(label.implicitHeight, picker.implicitHeight)
        SectionLabel {
            id: label
            objectName: "historyTitle"
            text: measured.historyTitle
            symbol: Measure.symbol(text)
            anchors.verticalCenter: parent.verticalCenter
        }
        RangePicker {
            id: picker
            objectName: "rangePicker"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            selected: measured.historySegment
            onPicked: (hours) => Defaults.historyRange = hours
        }
    }

    Card {
        objectName: "historyCharts"
        width: root.width
        visible: measured.historyDrawable
        Column {
            spacing: 14
            HistoryLine { width: parent.width; source: measured; series: "memory" }
            HistoryLine { width: parent.width; source: measured; series: "cpu" }
        }
    }

    Card {
        objectName: "historyFillsIn"
        width: root.width
        visible: !measured.historyDrawable
        Words {
            text: Measure.fillsIn
            color: Style.secondary
            wrapMode: Text.Wrap
        }
    }
}
