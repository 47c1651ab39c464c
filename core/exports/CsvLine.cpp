/*
 * Collects cells in one string, each closed by the separator, and sends the finished line to the
 * stream in a single write. The cell methods return the line itself, so calls can be chained.
 */
#include "core/exports/CsvLine.h"

#include "core/exports/exportCells.h"

namespace kiv {

CsvLine& CsvLine::endCell()
{
    line_ += separator_;
    return *this;
}

CsvLine& CsvLine::fixed(double value, int decimals)
{
    appendFixed(line_, value, decimals);
    return endCell();
}

CsvLine& CsvLine::general17(double value)
{
    appendGeneral17(line_, value);
    return endCell();
}

CsvLine& CsvLine::integer(std::int64_t value)
{
    appendInteger(line_, value);
    return endCell();
}

CsvLine& CsvLine::text(std::string_view value)
{
    line_ += value;
    return endCell();
}

CsvLine& CsvLine::dateTime(const DateTime& time)
{
    appendDateTime(line_, time);
    return endCell();
}

CsvLine& CsvLine::date(const DateTime& time)
{
    appendDate(line_, time);
    return endCell();
}

void CsvLine::writeTo(std::ostream& out, bool trailingSeparator)
{
    // With ";" the cells "a;b;" become "a;b". The size test keeps a line without cells from
    // shrinking below zero length.
    if (!trailingSeparator && line_.size() >= separator_.size())
        line_.resize(line_.size() - separator_.size());
    line_ += '\n';
    out << line_;
    line_.clear();
}

}  // namespace kiv
