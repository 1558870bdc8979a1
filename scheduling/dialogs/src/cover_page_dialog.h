// Cover Page (dialog 1600): the job's sender and subject and the cover message text.
#pragma once

#include <string>

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace brivon::scheduling {

inline constexpr int kMaxCoverMessage = 8192;
inline constexpr int kMaxCoverField = 39;

class CoverPageDialog : public QDialog {
  Q_OBJECT
 public:
  CoverPageDialog(QWidget* parent, const std::string& sender, const std::string& subject, const std::string& message);

  std::string sender() const;
  std::string subject() const;
  std::string message() const;  // empty: none

 private:
  QLineEdit* from_;
  QLineEdit* subject_;
  QPlainTextEdit* message_;
};

}  // namespace brivon::scheduling
