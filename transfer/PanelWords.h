#pragma once
// The words a panel of the window shows: its visible texts, in the order the panel declares
// them, each line apart, joined by " / " ("data transfer failed / please try again").

#include <QString>

class QQuickItem;

namespace kiv {

QString panelWords(const QQuickItem& panel);

}  // namespace kiv
