// Copies a question about one finding, with the measurements, for any AI chat; says "Copied" for
// two seconds.
import QtQuick
import Quendle 1.0

GlassButton {
    id: root
    property PopoverModel popover
    property string findingId
    property bool copied: false

    objectName: "askAI"
    text: copied ? "Copied" : "Ask AI"
    symbol: copied ? "checkmark" : "sparkles"
    toolTip: "Copies this as a question for Claude, ChatGPT or any assistant"
    onClicked: popover.askAI(findingId)

    Behavior on copied {
        SequentialAnimation {
            NumberAnimation { target: root; property: "opacity"; to: 0.35; duration: 80; easing.type: Easing.OutQuad }
            PropertyAction {}
            NumberAnimation { target: root; property: "opacity"; to: 1; duration: 120; easing.type: Easing.OutQuad }
        }
    }
}
