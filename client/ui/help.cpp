#include "help.h"

#include <QDir>
#include <QFileInfo>

namespace brivon::client::ui {

QStringList helpPageCandidates(const QString& programFolder) {
  const QDir dir(programFolder);
  return {dir.filePath(QStringLiteral("brivon32.html")), dir.filePath(QStringLiteral("help/brivon32.html")),
          QDir::cleanPath(dir.filePath(QStringLiteral("../share/brivon/brivon32.html")))};
}

QString findHelpPage(const QString& programFolder) {
  for (const QString& path : helpPageCandidates(programFolder))
    if (QFileInfo(path).isFile()) return path;
  return {};
}

}  // namespace brivon::client::ui
