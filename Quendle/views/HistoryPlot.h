#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Quendle/views/MeasurementsModel.h"

namespace Quendle {

// The area under a series and its line, drawn by the item itself so that the painting never leaves
// what the scene graph lets it paint (a scroll area's clip included) in the software renderer.
class HistoryPlot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Quendle::MeasurementsModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY lineColorChanged)
public:
    explicit HistoryPlot(QQuickItem* parent = nullptr);
    MeasurementsModel* source() const { return source_; }
    void setSource(MeasurementsModel* source);
    QString series() const { return series_; }
    void setSeries(const QString& series);
    QColor lineColor() const { return lineColor_; }
    void setLineColor(const QColor& color);
    void paint(QPainter* painter) override;
signals:
    void sourceChanged();
    void seriesChanged();
    void lineColorChanged();

private:
    QPointer<MeasurementsModel> source_;
    QMetaObject::Connection redraw_;
    QString series_ = "memory";
    QColor lineColor_ = Qt::white;
};

}  // namespace Quendle
