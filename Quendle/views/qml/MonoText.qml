// One line of text whose digits all take the width of the widest digit, so that figures line up and
// do not jitter as they change.
import QtQuick
import Quendle 1.0

Row {
    id: root
    property string text
    property string style: "body"
    property int weight: -1
    property color color: Style.primary

    FontMetrics { id: metrics; font: probe.font }
    Words { id: probe; visible: false; Accessible.ignored: true; style: root.style; font.weight: root.weight >= 0 ? root.weight : (root.style === "headline" ? Font.DemiBold : Font.Normal) }

    readonly property real digitWidth: {
        var widest = 0
        for (var d = 0; d <= 9; ++d) widest = Math.max(widest, metrics.advanceWidth(String(d)))
        return Math.ceil(widest)
    }
    // Runs of characters: each digit on its own, everything between digits as one piece.
    readonly property var pieces: {
        const out = []
        var run = ""
        for (var i = 0; i < text.length; ++i) {
            var c = text[i]
            if (c >= "0" && c <= "9") {
                if (run.length) { out.push(run); run = "" }
                out.push(c)
            } else {
                run += c
            }
        }
        if (run.length) out.push(run)
        return out
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
    // qmllint disable unqualified
    Repeater {
        model: root.pieces
        Words {
            required property string modelData
            text: modelData
            style: root.style
            font.weight: probe.font.weight
            color: root.color
            width: modelData.length === 1 && modelData >= "0" && modelData <= "9" ? root.digitWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            Accessible.ignored: true
        }
    }
    // qmllint enable unqualified
}
