/*
 * Turns a health value into the tray icon and its spoken label. Everything starts from style,
 * which picks level, colour and whether the glyph follows the panel; image paints that through
 * Woosh and attaches the label as text. icon asks the X11 tray for its text colour first, but only
 * for a template style, and passes the answer to image at both sizes. Each failed step of that
 * lookup ends in an empty optional, which image answers with the disc.
 */
#include "Quendle/app/MenuBarIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "Quendle/app/AppName.h"
#include "Quendle/app/Woosh.h"

namespace Quendle::MenuBarIcon {

using Corvane::Health;

namespace {

// The disc behind the white glyph where the panel's colour is not known: the app icon's tile.
const QColor kDisc(0x1c, 0x1c, 0x1e);

// Holds a reply from xcb, which hands over malloc'ed memory that the caller must release with
// free, not delete.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

Style style(std::optional<Health> health) {
    // No diagnosis looks the same as calm, so only label tells the two apart.
    if (!health || *health == Health::calm) return {0.64, QColor(Qt::white), true};
    if (*health == Health::busy) return {0.74, QColor(0xFF, 0x9F, 0x0A), false};  // system orange
    return {0.84, QColor(0xFF, 0x45, 0x3A), false};                               // system red
}

std::string label(std::optional<Health> health) {
    const char* state = ", checking";
    if (health) {
        switch (*health) {
            case Health::calm: state = ", your Mac is fine"; break;
            case Health::busy: state = ", your Mac is busy"; break;
            case Health::struggling: state = ", your Mac is struggling"; break;
        }
    }
    return AppName::display() + state;
}

QImage image(std::optional<Health> health, int pixels, std::optional<QColor> panelText) {
    const Style s = style(health);
    QImage glyph;
    // A busy or struggling glyph keeps its own colour even when panelText is given.
    if (!s.isTemplate) {
        glyph = Woosh::image(s.level, s.color, pixels);
    } else if (panelText) {
        glyph = Woosh::image(s.level, *panelText, pixels);
    } else {
        glyph = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so the corners outside the disc must be cleared
        // before painting.
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDisc);
        painter.drawEllipse(QRectF(0, 0, pixels, pixels));
        Woosh::draw(painter, s.level, s.color, pixels);
    }
    glyph.setText("Description", QString::fromStdString(label(health)));
    return glyph;
}

std::optional<QColor> trayTextColour() {
    // The native interface is null when Qt runs on another platform, such as Wayland, and the
    // lookup ends here.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    // The tray of the display's screen owns the selection named after it.
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // Zero means the display name could not be parsed. With DISPLAY set to ":0.1" the screen is 1
    // and the selection below is _NET_SYSTEM_TRAY_S1.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    const auto atom = [connection](const std::string& name) {
        // Only an atom some client made: a tray that announces colours has made both.
        Owned<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection,
                                  xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    const xcb_atom_t colours = atom("_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE) return std::nullopt;
    Owned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
    // Twelve values from 0 to 65535: the red, green and blue of the foreground, then of the error,
    // warning and success colours.
    Owned<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, owner->owner, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &std::free);
    // The format must be checked before the cast below, as only 32-bit items may be read as such;
    // three values are enough for the foreground.
    if (!property || property->format != 32 || property->value_len < 3) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // Clamps before narrowing: 70000 becomes 65535, where a bare cast would wrap to 4464.
    const auto channel = [](std::uint32_t v) { return static_cast<quint16>(std::min<std::uint32_t>(v, 0xFFFF)); };
    return QColor::fromRgba64(channel(values[0]), channel(values[1]), channel(values[2]));
}

QIcon icon(std::optional<Health> health) {
    // Asked once for both sizes, so they share one colour and the round trips to the X server are
    // not repeated.
    const std::optional<QColor> panelText = style(health).isTemplate ? trayTextColour() : std::nullopt;
    QIcon out;
    out.addPixmap(QPixmap::fromImage(image(health, 18, panelText)));
    out.addPixmap(QPixmap::fromImage(image(health, 36, panelText)));
    return out;
}

}  // namespace Quendle::MenuBarIcon
