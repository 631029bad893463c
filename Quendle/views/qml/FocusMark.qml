// The keyboard focus mark: a ring just outside its parent control, drawn while the control has the
// active focus. Only the keyboard gives the controls the focus (a click leaves it where it is), so
// the mark shows where Tab went and Space will press.
import QtQuick
import Quendle 1.0

Rectangle {
    // The control's own corner radius; the ring follows it 3 points further out.
    property real controlRadius: 6
    required property bool shown

    objectName: "focusMark"
    anchors.fill: parent
    anchors.margins: -3
    radius: controlRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Style.focusRing
    visible: shown
}
