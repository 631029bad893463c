// The card look: a faint top-to-bottom white gradient, under a clear shot a black tint nearest the
// content, and over the content a 1-point edge whose light runs from the top-leading to the
// bottom-trailing corner.
import QtQuick
import Quendle 1.0

Item {
    id: root
    property real radius: 14
    property bool interactive: false
    default property alias content: middle.data

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.075) }
            GradientStop { position: 0.45; color: Qt.rgba(1, 1, 1, 0.035) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.02) }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        visible: Glass.cardTintOpacity > 0
        color: Qt.rgba(0, 0, 0, Glass.cardTintOpacity)
    }
    Item {
        id: middle
        anchors.fill: parent
    }
    GlassEdge {
        anchors.fill: parent
        radius: root.radius
    }
}
