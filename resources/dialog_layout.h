#pragma once
// The main dialog's controls and their rectangles in dialog units, in template order (which is
// also the tab order): the one layout that the Qt dialog builds, that the layout tests of both
// front ends read, and that resources/sorvane5.rc must state too (tests/win32/rc_layout_test.cpp
// reads the script's text, tests/win32/resources_test.cpp the compiled template).

#include "resources/resource.h"
#include "resources/texts.h"

namespace sorvane::layout {

// A rectangle in dialog units of the dialog's font.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Each control of the main dialog, by what it is.
enum class Control {
  kSelectFile,
  kSelectFolder,
  kPassword,
  kEncrypt,
  kDecrypt,
  kFileName,
  kFileNameLabel,
  kPasswordLabel,
  kProgress,
  kOpen,
};

enum class Kind { kButton, kDefaultButton, kEdit, kLabel, kProgress };

struct ControlLayout {
  Control control;
  Kind kind;
  int id;            // the resource identifier (IDC_STATIC for the labels)
  const char* text;  // the template's text (a label's or a button's caption)
  DialogRect rect;
};

inline constexpr DialogRect kMainDialog{0, 0, 171, 153};

inline constexpr ControlLayout kMainDialogControls[] = {
    {Control::kSelectFile,
     Kind::kButton,
     IDC_SELECT_FILE,
     texts::kButtonSelectFile,
     {56, 49, 52, 20}},
    {Control::kSelectFolder,
     Kind::kButton,
     IDC_SELECT_FOLDER,
     texts::kButtonSelectFolder,
     {112, 49, 52, 20}},
    {Control::kPassword, Kind::kEdit, IDC_PASSWORD, "", {55, 80, 109, 15}},
    {Control::kEncrypt,
     Kind::kDefaultButton,
     IDC_ENCRYPT,
     texts::kButtonEncrypt,
     {55, 103, 53, 20}},
    {Control::kDecrypt, Kind::kButton, IDC_DECRYPT, texts::kButtonDecrypt, {112, 103, 53, 20}},
    {Control::kFileName, Kind::kEdit, IDC_FILENAME, "", {7, 25, 157, 15}},
    {Control::kFileNameLabel, Kind::kLabel, IDC_STATIC, texts::kLabelFileName, {10, 13, 44, 11}},
    {Control::kPasswordLabel, Kind::kLabel, IDC_STATIC, texts::kLabelPassword, {7, 83, 44, 11}},
    {Control::kProgress, Kind::kProgress, IDC_PROGRESS, "Progress1", {7, 133, 157, 13}},
    {Control::kOpen, Kind::kButton, IDC_OPEN, texts::kButtonOpen, {7, 103, 44, 20}},
};

// The entry of one control.
[[nodiscard]] constexpr const ControlLayout& Of(Control control) {
  for (const ControlLayout& entry : kMainDialogControls) {
    if (entry.control == control) return entry;
  }
  return kMainDialogControls[0];  // not reached: every control has its entry
}

[[nodiscard]] constexpr DialogRect RectOf(Control control) { return Of(control).rect; }

}  // namespace sorvane::layout
