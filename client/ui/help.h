// The program's help page (brivon32.html), installed beside the program: in the program's own
// folder, its help/ folder, or ../share/brivon/ from it.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;
class QUrl;

namespace brivon::client::ui {

// The places looked at, in order.
QStringList helpPageCandidates(const QString& programFolder);
// The first that exists, or empty.
QString findHelpPage(const QString& programFolder);

// The help page in a window of the program's own, for a machine where no web browser can be
// started. Links inside the page are followed in the same window. Object names: "helpWindow",
// "helpBrowser".
class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the page at url (a local file, with an optional fragment) and brings the window forward.
  void showPage(const QUrl& url);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace brivon::client::ui
