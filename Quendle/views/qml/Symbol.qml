// A symbol by name, drawn as a Material Icons glyph. Invisible (and taking no room in a row) when the
// name has no glyph.
import QtQuick
import Quendle 1.0

Text {
    property string name
    property real size: Style.body

    text: Glyphs.glyph(name)
    visible: text.length > 0
    font.family: Glyphs.family
    font.pixelSize: Math.round(size * 1.2)
    color: Style.primary
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
