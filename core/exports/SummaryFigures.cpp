/*
 * Carries a day's figures through summing, averaging and writing. Means come from adding the days
 * into zeroed figures and then dividing once by their number; both steps walk the fields through
 * eachFigure. The titles and write form a separate pair: each spells out the same 36 columns in
 * the same order, plus two when deviceEventColumns is set, so a file needs the same flag in both
 * calls. Times stay in seconds until write turns them into minutes.
 */
#include "core/exports/SummaryFigures.h"

namespace kiv {

namespace {

// Visits every figure of `a` with the matching one of `b`, in one fixed order.
template <typename Figures, typename Visit>
void eachFigure(Figures& a, const SummaryFigures& b, Visit visit)
{
    // This list has to name each field of the struct: one left out would be neither summed nor
    // divided, and an average would silently show its starting value. The order here differs from
    // the column order, which does no harm because every visit handles its pair of figures alone.
    visit(a.totalSteps, b.totalSteps);
    visit(a.cyclingSteps, b.cyclingSteps);
    visit(a.upright, b.upright);
    visit(a.standing, b.standing);
    visit(a.totalStepping, b.totalStepping);
    visit(a.cycling, b.cycling);
    visit(a.sitting, b.sitting);
    visit(a.primaryLying, b.primaryLying);
    visit(a.secondaryLying, b.secondaryLying);
    visit(a.nonWear, b.nonWear);
    visit(a.seatedTransport, b.seatedTransport);
    visit(a.sitToStand, b.sitToStand);
    visit(a.standToSit, b.standToSit);
    visit(a.activityScore, b.activityScore);
    visit(a.sittingBouts30, b.sittingBouts30);
    visit(a.sittingBouts60, b.sittingBouts60);
    visit(a.sittingBoutTime30, b.sittingBoutTime30);
    visit(a.sittingBoutTime60, b.sittingBoutTime60);
    // Both arrays have kBands entries, so one index serves the time and the steps of a band.
    for (std::size_t band = 0; band < SummaryFigures::kBands; ++band) {
        visit(a.steppingTimeByBand[band], b.steppingTimeByBand[band]);
        visit(a.stepsByBand[band], b.stepsByBand[band]);
    }
    visit(a.cadence75Time, b.cadence75Time);
    visit(a.cadence75LongTime, b.cadence75LongTime);
    visit(a.cadence75Steps, b.cadence75Steps);
    visit(a.cadence75LongSteps, b.cadence75LongSteps);
    visit(a.cadence100Time, b.cadence100Time);
    visit(a.cadence100LongTime, b.cadence100LongTime);
    visit(a.cadence100Steps, b.cadence100Steps);
    visit(a.cadence100LongSteps, b.cadence100LongSteps);
    visit(a.reminderBuzzes, b.reminderBuzzes);
    visit(a.selfMonitoring, b.selfMonitoring);
}

}  // namespace

void SummaryFigures::appendColumnTitles(std::vector<std::string>& titles, bool deviceEventColumns)
{
    // The order must match write cell for cell, as nothing else ties a title to its value. Seated
    // transport, for instance, stands before the lying columns here and in write, although the
    // struct declares it after them.
    titles.insert(titles.end(), {"Total Num Steps",
                                                 "Num Cycling Steps",
                                                 "Upright Time(m)",
                                                 "Standing Time(m)",
                                                 "Total Stepping Time(m)",
                                                 "Cycling Time(m)",
                                                 "Sitting Time(m)",
                                                 "Seated Transport Time(m)",
                                                 "Primary Lying Time(m)",
                                                 "Secondary Lying Time(m)",
                                                 "Non Wear Time(m)",
                                                 "Num Sit To Stand Transitions",
                                                 "Num Stand To Sit Transitions",
                                                 "Activity Score(MET.h)",
                                                 "Num Sitting Bouts >30m",
                                                 "Num Sitting Bouts >60m",
                                                 "Time Spent In Sitting Bouts >30m",
                                                 "Time Spent In Sitting Bouts >60m",
                                                 "Stepping Time(m) (duration <1m)",
                                                 "Stepping Time(m) (duration >1m <=5m)",
                                                 "Stepping Time(m) (duration >5m <=10m)",
                                                 "Stepping Time(m) (duration >10m <=20m)",
                                                 "Stepping Time(m) (duration >20m)",
                                                 "Num Steps (duration <=1m)",
                                                 "Num Steps (duration >1m <=5m)",
                                                 "Num Steps (duration >5m <=10m)",
                                                 "Num Steps (duration >10m <=20m)",
                                                 "Num Steps (duration >20m)",
                                                 "Stepping Time(m) (Cadence>=75)",
                                                 "Stepping Time(m) (Cadence>=75, duration>1m)",
                                                 "Num Steps (Cadence>=75)",
                                                 "Num Steps (Cadence>=75, duration>1m)",
                                                 "Stepping Time(m) (Cadence>=100)",
                                                 "Stepping Time(m) (Cadence>=100, duration>1m)",
                                                 "Num Steps (Cadence>=100)",
                                                 "Num Steps (Cadence>=100, duration>1m)"});
    // These stay last so that leaving them out shifts no other column.
    if (deviceEventColumns)
        titles.insert(titles.end(), {"Reminder Buzzes", "Self Monitoring"});
}

void SummaryFigures::add(const SummaryFigures& other)
{
    // The generic lambda lets one visitor add both the integer counts and the double figures.
    eachFigure(*this, other, [](auto& sum, const auto& value) { sum += value; });
}

void SummaryFigures::divideBy(std::uint32_t n)
{
    // Needs n of at least 1, since the counts use integer division. That division drops the
    // remainder: 7 steps over 2 days become 3, while 7.0 seconds become 3.5. Divide only after the
    // last add, or later days would be added to a mean. The second argument merely fills
    // eachFigure's other slot and is ignored.
    eachFigure(*this, *this, [n](auto& value, const auto&) { value /= n; });
}

void SummaryFigures::write(std::ostream& out, bool lyingColumns, bool cyclingColumns, bool deviceEventColumns) const
{
    // A missing posture still fills its cell, which keeps the cells after it under their titles.
    const auto minutesOr = [&out](bool present, double seconds) {
        if (present)
            out << seconds / 60 << ";";
        else
            out << "N/A;";
    };
    out << totalSteps << ";" << cyclingSteps << ";" << upright / 60 << ";" << standing / 60 << ";"
        << totalStepping / 60 << ";";
    minutesOr(cyclingColumns, cycling);
    out << sitting / 60 << ";";
    // Seated transport depends on the cycling flag, not on the lying one.
    minutesOr(cyclingColumns, seatedTransport);
    minutesOr(lyingColumns, primaryLying);
    minutesOr(lyingColumns, secondaryLying);
    minutesOr(lyingColumns, nonWear);
    // The activity score is already in MET-hours and is not divided by 60. The sitting bout times
    // are, though their titles name no unit: 5400 seconds are written as 90.
    out << sitToStand << ";" << standToSit << ";" << activityScore << ";" << sittingBouts30 << ";" << sittingBouts60
        << ";" << sittingBoutTime30 / 60 << ";" << sittingBoutTime60 / 60 << ";";
    // All five times come before the five step counts, unlike in eachFigure, where they alternate
    // by band.
    for (double time : steppingTimeByBand)
        out << time / 60 << ";";
    for (std::uint32_t steps : stepsByBand)
        out << steps << ";";
    out << cadence75Time / 60 << ";" << cadence75LongTime / 60 << ";" << cadence75Steps << ";" << cadence75LongSteps
        << ";" << cadence100Time / 60 << ";" << cadence100LongTime / 60 << ";" << cadence100Steps << ";"
        << cadence100LongSteps;
    // The separator goes in front here because the cell before it ended without one; the line end
    // is left to the caller.
    if (deviceEventColumns)
        out << ";" << reminderBuzzes << ";" << selfMonitoring;
}

}  // namespace kiv
