// One history chart: its title and "Now" value, then the area and the line of the series over the
// window, y from 0 at the bottom to 1 at the top, with the hour marks under it.
import QtQuick
import QtQuick.Shapes
import Quendle 1.0

Column {
    id: root
    property Measurements source
    property string series: "memory"
    readonly property var line: series === "cpu" ? source.cpuLine : source.memoryLine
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

        Item {
            id: plot
            objectName: root.series + "Plot"
            width: parent.width
            height: parent.height - 14
            readonly property var paths: {
                root.line  // redrawn with every new window
                return root.source.paths(root.series, width, height)
            }
            Shape {
                anchors.fill: parent
                antialiasing: true
                ShapePath {
                    strokeColor: "transparent"
                    strokeWidth: 0
                    fillGradient: LinearGradient {
                        x1: 0; y1: 0; x2: 0; y2: plot.height
                        GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.22) }
                        GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.02) }
                    }
                    PathSvg { path: plot.paths.area }
                }
                ShapePath {
                    objectName: root.series + "Stroke"
                    strokeColor: root.line.hot ? Style.red : Style.primary
                    strokeWidth: 1.6
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    PathSvg { path: plot.paths.line }
                }
            }
        }
        Repeater {
            model: root.source.historyTicks
            Words {
                required property var modelData
                y: plot.height + 3
                x: Math.max(0, Math.min(chart.width - width, modelData.fraction * chart.width - width / 2))
                text: modelData.label
                style: "caption"
                color: Style.secondary
            }
        }
    }
}
