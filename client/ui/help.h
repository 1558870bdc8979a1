// The program's help page (brivon32.html), installed beside the program: in the program's own
// folder, its help/ folder, or ../share/brivon/ from it.
#pragma once

#include <QString>
#include <QStringList>

namespace brivon::client::ui {

// The places looked at, in order.
QStringList helpPageCandidates(const QString& programFolder);
// The first that exists, or empty.
QString findHelpPage(const QString& programFolder);

}  // namespace brivon::client::ui
