/*
 * Draws one history series as a faded area with a line on top. Each setter that changes a value
 * announces it and calls update(), and the scene graph later calls paint(), which asks the source
 * for a curve fitted to the item's current size.
 */
#include "Quendle/views/HistoryPlot.h"

#include <QPainter>

#include "Quendle/views/HistoryChart.h"

namespace Quendle {

HistoryPlot::HistoryPlot(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void HistoryPlot::setSource(MeasurementsModel* source) {
    if (source == source_) return;
    // The old model's connection goes first; otherwise its history changes would keep repainting
    // this item.
    disconnect(redraw_);
    source_ = source;
    if (source_) redraw_ = connect(source_, &MeasurementsModel::historyChanged, this, [this] { update(); });
    emit sourceChanged();
    update();
}

void HistoryPlot::setSeries(const QString& series) {
    if (series == series_) return;
    series_ = series;
    emit seriesChanged();
    update();
}

void HistoryPlot::setLineColor(const QColor& color) {
    if (color == lineColor_) return;
    lineColor_ = color;
    emit lineColorChanged();
    update();
}

void HistoryPlot::paint(QPainter* painter) {
    if (!source_) return;
    const auto curve = source_->curve(series_, width(), height());
    // No curve means nothing is painted, so the item stays transparent.
    if (!curve) return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The gradient spans the item's height, not the curve's: white at 22% opacity fading to 2%,
    // whatever lineColor is.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22f));
    fill.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.02f));
    painter->fillPath(HistoryChart::areaPath(*curve, height()), fill);
    QPen pen(lineColor_, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->strokePath(HistoryChart::linePath(*curve), pen);
}

}  // namespace Quendle
