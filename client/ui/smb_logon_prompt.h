// The SMB logon of a remote server when libsmbclient has no Kerberos ticket to offer: user name,
// domain and password, asked once per program run. The answer lives in memory only, for the run;
// the password is wiped when it goes and written nowhere.
#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "brivon/platform/smb_transport.h"

class QLineEdit;

namespace brivon::client::ui {

class SmbCredentialsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SmbCredentialsDialog(QWidget* parent = nullptr);
  platform::SmbCredentials credentials() const;

 private:
  QLineEdit* user_;
  QLineEdit* domain_;
  QLineEdit* password_;
};

// SmbCredentialsDialog run modally over the active window; nullopt on Cancel.
std::optional<platform::SmbCredentials> askSmbCredentials();

// Asks on the first call only; every later call (another server, a new logon) gets the same
// answer, a Cancel included (then only a Kerberos ticket logs on).
class SmbLogonPrompt {
 public:
  using Ask = std::function<std::optional<platform::SmbCredentials>()>;
  explicit SmbLogonPrompt(Ask ask = askSmbCredentials) : ask_(std::move(ask)) {}
  SmbLogonPrompt(const SmbLogonPrompt&) = delete;
  SmbLogonPrompt& operator=(const SmbLogonPrompt&) = delete;

  // For SmbTransportOptions::credentials; the prompt must outlive the transports it is given to.
  std::function<std::optional<platform::SmbCredentials>()> source();

 private:
  Ask ask_;
  bool asked_ = false;
  std::optional<platform::SmbCredentials> answer_;
};

}  // namespace brivon::client::ui
