/*
 * Gives QML one read-only set of fonts and colours, fixed when the object is constructed.
 */
#pragma once
// The popover's type sizes and colours (dark scheme), one place for every view. One point is one
// logical pixel.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace Quendle {

// The QML engine creates the singleton itself, so it must stay default-constructible. The
// properties are CONSTANT and have no change signal: bindings would not notice a member changed at
// run time.
class Style : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(int title2 MEMBER title2_ CONSTANT)
    Q_PROPERTY(int title3 MEMBER title3_ CONSTANT)
    Q_PROPERTY(int headline MEMBER headline_ CONSTANT)
    Q_PROPERTY(int body MEMBER body_ CONSTANT)
    Q_PROPERTY(int subheadline MEMBER subheadline_ CONSTANT)
    Q_PROPERTY(int caption MEMBER caption_ CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary_ CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary_ CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary_ CONSTANT)
    Q_PROPERTY(QColor quaternary MEMBER quaternary_ CONSTANT)
    Q_PROPERTY(QColor orange MEMBER orange_ CONSTANT)
    Q_PROPERTY(QColor red MEMBER red_ CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground_ CONSTANT)
    Q_PROPERTY(QColor separator MEMBER separator_ CONSTANT)
    // The keyboard focus mark around a control.
    Q_PROPERTY(QColor focusRing MEMBER focusRing_ CONSTANT)
public:
    using QObject::QObject;
    // Only names the font; where no such family is available, Qt substitutes another.
    static QString family() { return QStringLiteral("Inter"); }

private:
    int title2_ = 17, title3_ = 15, headline_ = 13, body_ = 13, subheadline_ = 11, caption_ = 10;
    QColor primary_ = QColor::fromRgbF(1, 1, 1, 1);
    // The text greys are white at falling opacity, so they follow what lies behind them: over the
    // window background's 50 per channel, 0.55 gives about 50 + 0.55 * 205 = 163.
    QColor secondary_ = QColor::fromRgbF(1, 1, 1, 0.55);
    QColor tertiary_ = QColor::fromRgbF(1, 1, 1, 0.25);
    QColor quaternary_ = QColor::fromRgbF(1, 1, 1, 0.10);
    QColor orange_ = QColor(0xFF, 0x9F, 0x0A);
    QColor red_ = QColor(0xFF, 0x45, 0x3A);
    QColor windowBackground_ = QColor(0x32, 0x32, 0x32);
    QColor separator_ = QColor::fromRgbF(1, 1, 1, 0.12);
    // The fourth argument is alpha: 0xBF is 191 of 255, about 75% opaque.
    QColor focusRing_ = QColor(0x0A, 0x84, 0xFF, 0xBF);
};

}  // namespace Quendle
