#pragma once
// What the file operations need of the dialog that runs them.

#include <cstdint>
#include <string>

#include "files/failure.h"

namespace sorvane::files {

class Host {
 public:
  virtual ~Host() = default;
  // Moves the progress bar; the position may exceed 100 and is passed on unchanged.
  virtual void SetProgress(std::uint32_t position) = 0;
  // A modal notice captioned with the application's name: OK button, no icon.
  virtual void ShowNotice(const std::string& text) = 0;
  // A modal error box captioned "Error": OK button, error icon.
  virtual void ShowError(const std::string& text) = 0;
  // Tells of one file or folder that failed, at the moment it fails; it shows nothing and
  // asks nothing. The dialog ignores it (its result box reports the outcome); the
  // command-line tool names the path and the reason.
  virtual void ReportFailure(const Failure& failure) { (void)failure; }
};

}  // namespace sorvane::files
