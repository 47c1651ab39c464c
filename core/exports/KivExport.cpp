/*
 * Writes the opening lines of a CSV export; the separator line goes first because it switches the
 * separator that the titles use.
 */
#include "core/exports/KivExport.h"

namespace kiv {

void KivExport::writeSeparatorLine(std::ostream& out)
{
    out << "sep=;\n";
    separator = ';';
}

void KivExport::writeColumnTitles(std::ostream& out)
{
    if (columnTitles.empty())
        return;
    for (std::size_t i = 0; i + 1 < columnTitles.size(); ++i)
        out << columnTitles[i] << separator;
    out << columnTitles.back() << "\n";
}

}  // namespace kiv
