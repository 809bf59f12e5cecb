#pragma once
// The message boxes and the about box of the Qt front end.

#include <QDialog>
#include <QMessageBox>
#include <memory>
#include <string>

#include "ui/view.h"

namespace sorvane::ui::qt {

// A message box of `kind`, owned by `parent`, as a Japanese desktop draws it: an OK box with
// "OK", a question with "はい(&Y)" (the default) and "いいえ(&N)"; the error kind shows the
// critical icon, the warning kind the warning icon, the others none. The text is shown as
// plain text, never as markup, since it may carry a file name.
// Closing a question without an answer (Escape, the close button) counts as No.
[[nodiscard]] std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, BoxKind kind,
                                                          const std::string& text,
                                                          const std::string& caption);

// Runs the box modally and tells which button ended it.
[[nodiscard]] Answer RunMessageBox(QMessageBox& box);

// The about box: the icon, the name and version, the maker's notice and OK.
// It does nothing but show itself; OK and Escape end it.
class AboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent);
};

}  // namespace sorvane::ui::qt
