// Two measurement tiles side by side, 8 points apart, as tall as the taller one.
import QtQuick
import Quendle 1.0

Row {
    id: root
    property var left
    property var right
    spacing: 8
    height: Math.max(a.implicitHeight, b.implicitHeight)

    Vital {
        id: a
        width: (root.width - root.spacing) / 2
        height: root.height
        label: root.left ? root.left.label : ""
        value: root.left ? root.left.value : ""
        sub: root.left ? root.left.sub : ""
        alert: root.left ? root.left.alert : false
        symbol: root.left ? root.left.symbol : ""
    }
    Vital {
        id: b
        width: (root.width - root.spacing) / 2
        height: root.height
        label: root.right ? root.right.label : ""
        value: root.right ? root.right.value : ""
        sub: root.right ? root.right.sub : ""
        alert: root.right ? root.right.alert : false
        symbol: root.right ? root.right.symbol : ""
    }
}
