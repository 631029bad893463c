// Text in the popover's font: `style` picks the size and weight by name (title2, title3, headline,
// body, subheadline, caption).
import QtQuick
import Quendle 1.0

Text {
    property string style: "body"

    font.family: Style.family
    font.pixelSize: style === "title2" ? Style.title2
                  : style === "title3" ? Style.title3
                  : style === "headline" ? Style.headline
                  : style === "subheadline" ? Style.subheadline
                  : style === "caption" ? Style.caption : Style.body
    font.weight: style === "headline" ? Font.DemiBold : Font.Normal
    color: Style.primary
}
