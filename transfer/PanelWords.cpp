/*
 * Walks the panel's item tree depth first, parents before children, and gathers the text lines
 * that can be seen.
 */
#include "transfer/PanelWords.h"

#include <QQuickItem>
#include <QStringList>
#include <QVariant>

namespace kiv {

namespace {

void collect(const QQuickItem& item, QStringList& lines)
{
    // Returning here leaves out the children too, so nothing under a hidden or fully transparent
    // item is reported.
    if (!item.isVisible() || item.opacity() <= 0.0)
        return;
    if (item.inherits("QQuickText")) {
        for (const QString& line : item.property("text").toString().split('\n')) {
            // Runs of blanks shrink to one and empty lines vanish: "please  try\n\nagain" gives
            // "please try" and "again".
            const QString shown = line.simplified();
            if (!shown.isEmpty())
                lines << shown;
        }
    }
    for (const QQuickItem* child : item.childItems())
        collect(*child, lines);
}

}  // namespace

QString panelWords(const QQuickItem& panel)
{
    QStringList lines;
    collect(panel, lines);
    return lines.join(" / ");
}

}  // namespace kiv
