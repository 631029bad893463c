// Groups the popover's scrolling content; the flat look draws nothing of its own.
import QtQuick

Column {}
