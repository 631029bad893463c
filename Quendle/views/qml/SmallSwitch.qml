// A small switch tinted neutral grey when on. Tab reaches it and Space flips it.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property bool checked: false
    property string title
    signal toggled(bool on)

    implicitWidth: 26
    implicitHeight: 15
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: root.toggled(!root.checked)
    Accessible.onPressAction: root.toggled(!root.checked)
    activeFocusOnTab: true
    Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) root.toggled(!root.checked) }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? Qt.rgba(0.5, 0.5, 0.5, 1) : Qt.rgba(1, 1, 1, 0.16)
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    Rectangle {
        width: parent.height - 2
        height: width
        radius: width / 2
        y: 1
        x: root.checked ? parent.width - width - 1 : 1
        color: "white"
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }
    FocusMark { shown: root.activeFocus; controlRadius: root.height / 2 }
    MouseArea {
        anchors.fill: parent
        onClicked: root.toggled(!root.checked)
    }
}
