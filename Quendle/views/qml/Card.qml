// The rounded tile every block of the popover sits in: its content stretched to the full width,
// 12 points of padding, the card look with corner radius 14.
import QtQuick
import Quendle 1.0

GlassCard {
    id: card
    radius: 14
    default property alias cardContent: holder.data

    implicitWidth: holder.implicitWidth + 24
    implicitHeight: holder.implicitHeight + 24

    Column {
        id: holder
        x: 12
        y: 12
        width: card.width - 24
        onChildrenChanged: {
            for (var i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(function() { return holder.width })
        }
    }
}
