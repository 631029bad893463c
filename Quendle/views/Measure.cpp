/*
 * Gives QML the drawing rules and fixed texts as plain calls. Arguments are converted to standard
 * strings or byte counts, passed to the shared rule functions, and text results come back as
 * QString. No state is kept here, so a result depends on the arguments and those functions alone.
 */
#include "Quendle/views/Measure.h"

#include <algorithm>

#include "Corvane/Format.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/Measures.h"
#include "Quendle/views/Visual.h"
#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

double Measure::ringArc(double share) const { return Measures::ringArc(share); }
QString Measure::ringAccessible(const QString& label, double share, const QString& value) const {
    return q(Measures::ringAccessibility({label.toStdString(), share, value.toStdString(), false}));
}
QString Measure::percent(double fraction) const { return q(Corvane::Format::percent(fraction)); }
double Measure::segmentWidth(double bytes, double width, double total) const {
    // Negative amounts become 0 before the conversion to a byte count: bytes of -5 are passed on
    // as 0.
    return Measures::segmentWidth(Corvane::Bytes(std::max(bytes, 0.0)), width, Corvane::Bytes(std::max(total, 0.0)));
}
double Measure::shareFill(double share, double width) const { return Measures::shareBarFill(share, width); }
QString Measure::symbol(const QString& kind) const {
    // An unknown kind gives an empty string, which QML can test before drawing a symbol.
    const auto known = Symbols::named(kind.toStdString());
    return known ? q(Symbols::of(*known)) : QString();
}
QString Measure::detailsTitle(bool open) const { return q(Measures::detailsTitle(open)); }
QString Measure::detailsState(bool open) const { return q(Measures::detailsState(open)); }
QString Measure::topUsersFootnote() const { return QString::fromUtf8(Measures::kTopUsersFootnote); }
QString Measure::fillsIn() const { return QString::fromUtf8(HistoryChart::kFillsIn); }

}  // namespace Quendle
