// The switch that shows and hides the measurement details: the whole card is the button, and its
// chevron turns to point up while the details are shown. `isOpen` comes from its parent, which
// `flipped` tells of a click, or of Space or Return once Tab has reached it; the parent owns the
// state and `isOpen` follows it.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property bool isOpen: false
    signal flipped(bool open)

    objectName: "details"

    implicitHeight: card.implicitHeight
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: MeasureKit.detailsTitle(isOpen)
    Accessible.description: MeasureKit.detailsState(isOpen)
    Accessible.onPressAction: root.flipped(!root.isOpen)
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
        event.accepted = true
        if (!event.isAutoRepeat) root.flipped(!root.isOpen)
    }

    Card {
        id: card
        width: root.width
        interactive: true
        Item {
            height: title.implicitHeight
            Words {
                id: title
                objectName: "detailsTitle"
                text: MeasureKit.detailsTitle(root.isOpen)
                anchors.verticalCenter: parent.verticalCenter
            }
            Symbol {
                objectName: "detailsChevron"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: Style.subheadline
                font.weight: Font.DemiBold
                color: Style.secondary
                rotation: root.isOpen ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
            }
        }
    }
    MouseArea {
        id: mouse
        objectName: "detailsButton"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.flipped(!root.isOpen)
    }
    FocusMark { shown: root.activeFocus; controlRadius: 14 }
}
