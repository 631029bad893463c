// A symbol that, when `animated`, replaces itself: on a new name the old glyph shrinks and fades
// while the new one grows in its place, within a spring of 0.2 s. Takes no room without a glyph.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property string name
    property real size: Style.body
    property color color: Style.primary
    property bool animated: false
    property alias font: incoming.font

    property string shownName: name
    property string leavingName

    implicitWidth: incoming.implicitWidth
    implicitHeight: incoming.implicitHeight
    visible: Glyphs.has(name)
    Accessible.ignored: true

    onNameChanged: {
        swap.stop()
        leavingName = animated && shownName !== name ? shownName : ""
        shownName = name
        if (leavingName.length > 0) swap.start()
    }

    Symbol {
        id: outgoing
        objectName: "outgoingSymbol"
        anchors.centerIn: parent
        name: root.leavingName
        size: root.size
        color: root.color
        font.weight: incoming.font.weight
        opacity: 0
    }
    Symbol {
        id: incoming
        objectName: "incomingSymbol"
        anchors.centerIn: parent
        name: root.shownName
        size: root.size
        color: root.color
    }

    ParallelAnimation {
        id: swap
        NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { target: outgoing; property: "scale"; from: 1; to: 0.5; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { target: incoming; property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { target: incoming; property: "scale"; from: 0.5; to: 1; duration: 200; easing.type: Easing.OutCubic }
        onFinished: root.leavingName = ""
    }
}
