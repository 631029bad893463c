// The outcome of the last fix, with a check mark.
import QtQuick
import Quendle 1.0

Card {
    id: root
    property string text

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Item {
        implicitHeight: Math.max(mark.implicitHeight, words.implicitHeight)
        Symbol { id: mark; name: "checkmark.circle"; y: (words.lineHeightPx - height) / 2 + 0 }
        Words {
            id: words
            readonly property real lineHeightPx: font.pixelSize * 1.25
            x: mark.width + 6
            width: parent.width - x
            text: root.text
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
