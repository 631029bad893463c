// The switch that shows and hides the measurement details: the whole card is the button, and its
// chevron turns to point up while the details are shown. `isOpen` comes from its parent, which
// `flipped` tells of a click.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property bool isOpen: false
    signal flipped(bool open)

    implicitHeight: card.implicitHeight
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: Measure.detailsTitle(isOpen)
    Accessible.description: Measure.detailsState(isOpen)
    Accessible.onPressAction: mouse.clicked(null)

    Card {
        id: card
        width: root.width
        interactive: true
        Item {
            height: title.implicitHeight
            Words {
                id: title
                objectName: "detailsTitle"
                text: Measure.detailsTitle(root.isOpen)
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
        onClicked: {
            const open = !root.isOpen
            root.isOpen = open
            root.flipped(open)
        }
    }
}
