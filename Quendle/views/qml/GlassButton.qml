// The button look: bordered (a light translucent fill) or, when prominent, bordered-prominent tinted
// with the label colour (a white fill with dark text). The label is text with an optional leading
// symbol, or a symbol alone in a 16 x 16 frame. Tab reaches it; Space presses it (down while held)
// and Return or Enter presses it at once.
import QtQuick
import QtQuick.Controls as Controls
import Quendle 1.0

Item {
    id: root
    property bool prominent: false
    property string text
    property string symbol
    property bool iconOnly: false
    // A new symbol replaces the old one with a short transition instead of at once.
    property bool replacesSymbol: false
    property string toolTip
    // Off while something drawn over the button (the settings panel) would sit under the tooltip.
    property bool toolTipAllowed: true
    property string accessibleName: text
    // Every title the button may show: it is as wide as the widest of them, so that a change of
    // title moves nothing beside it.
    property var titles: []
    property alias hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed || spaceDown
    property bool spaceDown: false
    // Set by an icon-only button whose label is drawn by the caller (spinner, swapping symbols).
    default property alias extra: labelArea.data
    signal clicked()

    implicitHeight: iconOnly ? 31 : 24
    implicitWidth: iconOnly ? 34 : Math.max(labelRow.implicitWidth, labelRow.implicitWidth - title.implicitWidth + widestTitle.implicitWidth) + 20
    opacity: enabled ? 1 : 0.4

    activeFocusOnTab: true
    onActiveFocusChanged: if (!activeFocus) spaceDown = false
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space) {
            if (!event.isAutoRepeat) spaceDown = true
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat) root.clicked()
        }
    }
    Keys.onReleased: (event) => {
        if (event.key !== Qt.Key_Space) return
        event.accepted = true
        if (event.isAutoRepeat || !spaceDown) return
        spaceDown = false
        root.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.prominent
               ? Qt.rgba(1, 1, 1, root.pressed ? 0.75 : 0.92)
               : Qt.rgba(1, 1, 1, root.pressed ? 0.24 : (mouse.containsMouse ? 0.17 : 0.12))
        border.width: root.prominent ? 0 : 1
        border.color: Qt.rgba(1, 1, 1, 0.06)
    }
    Item {
        id: labelArea
        anchors.centerIn: parent
        width: root.iconOnly ? 16 : labelRow.implicitWidth
        height: root.iconOnly ? 16 : labelRow.implicitHeight
        Row {
            id: labelRow
            anchors.centerIn: parent
            spacing: 5
            ReplacingSymbol {
                objectName: "buttonSymbol"
                name: root.symbol
                animated: root.replacesSymbol
                size: root.iconOnly ? 14 : Style.body
                color: root.prominent ? "#1e1e1e" : Style.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Words {
                id: title
                visible: !root.iconOnly && text.length > 0
                text: root.text
                color: root.prominent ? "#1e1e1e" : Style.primary
                font.weight: root.prominent ? Font.Medium : Font.Normal
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    // The widest of the titles, one per line, measured and never drawn.
    Words {
        id: widestTitle
        visible: false
        text: root.titles.join("\n")
        font.weight: title.font.weight
    }
    FocusMark { shown: root.activeFocus }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
    Controls.ToolTip.visible: toolTip.length > 0 && toolTipAllowed && mouse.containsMouse
    Controls.ToolTip.text: toolTip
    Controls.ToolTip.delay: 700
}
