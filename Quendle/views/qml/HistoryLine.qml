// One history chart: its title and "Now" value, then the area and the line of the series over the
// window, y from 0 at the bottom to 1 at the top, with the hour marks under it.
import QtQuick
import Quendle 1.0

Column {
    id: root
    property MeasurementsModel source
    property string series: "memory"
    readonly property chartLine line: series === "cpu" ? source.cpuLine : source.memoryLine
    spacing: 6

    Item {
        width: root.width
        height: Math.max(title.implicitHeight, now.implicitHeight)
        Words {
            id: title
            text: root.line.title
            style: "subheadline"
        }
        MonoText {
            id: now
            objectName: root.series + "Now"
            anchors.right: parent.right
            text: root.line.now
            style: "subheadline"
            weight: Font.Medium
            color: root.line.hot ? Style.red : Style.secondary
        }
    }

    // 56 points in all: the plot and the hour labels under it.
    Item {
        id: chart
        objectName: root.series + "Chart"
        width: root.width
        height: 56
        Accessible.role: Accessible.Chart
        Accessible.name: root.line.accessible

        HistoryPlot {
            id: plot
            objectName: root.series + "Plot"
            width: parent.width
            height: parent.height - 14
            source: root.source
            series: root.series
            lineColor: root.line.hot ? Style.red : Style.primary
        }
        // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
        // qmllint disable unqualified
        Repeater {
            model: root.source.historyTicks
            Words {
                required property real fraction
                required property string label
                y: plot.height + 3
                x: Math.max(0, Math.min(chart.width - width, fraction * chart.width - width / 2))
                text: label
                style: "caption"
                color: Style.secondary
            }
        }
        // qmllint enable unqualified
    }
}
