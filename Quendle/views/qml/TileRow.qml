// Two measurement tiles side by side, 8 points apart, as tall as the taller one.
import QtQuick
import Quendle 1.0

Row {
    id: root
    property var first
    property var second
    spacing: 8
    height: Math.max(a.implicitHeight, b.implicitHeight)

    Vital {
        id: a
        width: (root.width - root.spacing) / 2
        height: root.height
        label: root.first ? root.first.label : ""
        value: root.first ? root.first.value : ""
        sub: root.first ? root.first.sub : ""
        alert: root.first ? root.first.alert : false
        symbol: root.first ? root.first.symbol : ""
    }
    Vital {
        id: b
        width: (root.width - root.spacing) / 2
        height: root.height
        label: root.second ? root.second.label : ""
        value: root.second ? root.second.value : ""
        sub: root.second ? root.second.sub : ""
        alert: root.second ? root.second.alert : false
        symbol: root.second ? root.second.symbol : ""
    }
}
