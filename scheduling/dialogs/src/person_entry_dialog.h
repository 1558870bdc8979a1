// Person Entry (dialog 1100): one destination's texts and capabilities. For a new person the third
// button writes the person to the default directory too.
#pragma once

#include <QDialog>

#include "brivon/directory/person.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace brivon::directory {
class Directory;
}

namespace brivon::scheduling {

class PersonEntryDialog : public QDialog {
  Q_OBJECT
 public:
  // directory: where "&Add..." writes a new person (null or read-only: the button is disabled).
  PersonEntryDialog(QWidget* parent, const directory::Person& person, bool new_person,
                    directory::Directory* directory, bool directory_writable);

  const directory::Person& person() const { return person_; }

 private:
  void fill(const directory::Person& p);
  directory::Person edited() const;
  void confirm();
  void undo();
  void addToDirectory();

  directory::Person person_;
  const directory::Person original_;
  const bool new_person_;
  directory::Directory* directory_;
  QLineEdit* last_;
  QLineEdit* first_;
  QLineEdit* company_;
  QLineEdit* billing_;
  QLineEdit* notes_;
  QLineEdit* fax_;
  QLineEdit* voice_;
  QLineEdit* polling_;
  QCheckBox* companyInLog_;
  QCheckBox* bft_;
  QCheckBox* pollingCapable_;
  QPushButton* third_;
};

}  // namespace brivon::scheduling
