// The place of a view that this build may not hold: loads VIEW.qml when it exists and gives it, out
// of `properties`, those it declares. Takes no room while empty.
import QtQuick
import Quendle 1.0

Item {
    id: slot
    property string view
    property var properties: ({})
    readonly property Item item: loader.item
    readonly property bool filled: loader.item !== null

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    visible: filled

    function apply() {
        if (!loader.item) return
        for (var key in properties)
            if (key in loader.item) loader.item[key] = properties[key]
    }
    onPropertiesChanged: apply()

    Loader {
        id: loader
        width: slot.width
        source: CardKit.hasView(slot.view) ? slot.view + ".qml" : ""
        onLoaded: slot.apply()
    }
}
