/*
 * Passes calls from QML on to MeasureRules, Symbols, HistoryChart and the percent formatter,
 * converting between QString and std::string on the way and holding no state of its own.
 */
#include "Quendle/views/MeasureKit.h"

#include <algorithm>

#include "Corvane/Format.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/MeasureRules.h"
#include "Quendle/views/Visual.h"
#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

double MeasureKit::ringArc(double share) const { return MeasureRules::ringArc(share); }
QString MeasureKit::ringAccessible(const QString& label, double share, const QString& value) const {
    // The last field is the alert flag; false does here because the spoken text is built from
    // label, share and value alone.
    return q(MeasureRules::ringAccessibility({label.toStdString(), share, value.toStdString(), false}));
}
QString MeasureKit::percent(double fraction) const { return q(Corvane::Format::percent(fraction)); }
// Negative amounts become 0 before they turn into Bytes: bytes -5 in a width of 100 with total 200
// gives 0 - 2, which the rule lifts to 2.
double MeasureKit::segmentWidth(double bytes, double width, double total) const {
    return MeasureRules::segmentWidth(Corvane::Bytes(std::max(bytes, 0.0)), width,
                                      Corvane::Bytes(std::max(total, 0.0)));
}
double MeasureKit::shareFill(double share, double width) const { return MeasureRules::shareBarFill(share, width); }
QString MeasureKit::symbol(const QString& kind) const {
    // An unknown name is an expected case: the lookup comes back empty and QML gets an empty
    // string.
    const auto known = Symbols::named(kind.toStdString());
    return known ? q(Symbols::of(*known)) : QString();
}
QString MeasureKit::detailsTitle(bool open) const { return q(MeasureRules::detailsTitle(open)); }
QString MeasureKit::detailsState(bool open) const { return q(MeasureRules::detailsState(open)); }
QString MeasureKit::topUsersFootnote() const { return QString::fromUtf8(MeasureRules::kTopUsersFootnote); }
QString MeasureKit::fillsIn() const { return QString::fromUtf8(HistoryChart::kFillsIn); }

}  // namespace Quendle
