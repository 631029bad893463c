// The restart advice: no button, the amount in swap on the right.
import QtQuick
import Quendle 1.0

Card {
    id: root
    property restartAdvice finding

    objectName: "restartCard"
    Accessible.role: Accessible.StaticText
    Accessible.name: root.finding.accessibility

    Item {
        implicitHeight: Math.max(icon.height, words.implicitHeight, amount.implicitHeight)
        AppIcon { id: icon; symbol: "arrow.clockwise"; size: 28; anchors.verticalCenter: parent.verticalCenter }
        Column {
            id: words
            x: icon.width + 10
            width: parent.width - x - 8 - amount.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Words { width: parent.width; text: root.finding.title; wrapMode: Text.Wrap }
            Words { width: parent.width; text: root.finding.detail; color: Style.secondary; wrapMode: Text.Wrap }
        }
        Column {
            id: amount
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Words { anchors.right: parent.right; text: "In swap"; style: "subheadline"; color: Style.secondary }
            MonoText { anchors.right: parent.right; text: root.finding.impact; style: "title3"; weight: Font.DemiBold }
        }
    }
}
