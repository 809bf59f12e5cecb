#pragma once
// Paths between the program, which keeps them as the system's bytes, and Qt, which hands
// them over as text. A file name need not be UTF-8 (an archive from Japanese Windows unpacks
// with CP932 bytes in its names); Qt then decodes it with replacement characters, and the
// text no longer names the file. These helpers give such a path a readable text and find the
// bytes again behind a text that Qt made from a real name.
//
// What they do not do: they never change a path that is already valid UTF-8, and they do not
// look at the file system except to resolve a component that Qt could not decode.

#include <QString>
#include <QUrl>
#include <optional>
#include <string>

#include "platform/system.h"

namespace sorvane::ui::qt {

// The text a field shows for the path's bytes: each component as UTF-8 when it is UTF-8,
// else its CP932 reading, else UTF-8 with replacement characters.
[[nodiscard]] QString ReadablePath(const std::string& bytes);

// The bytes of a local file URL's path, as its percent-encoding carries them; nothing for a
// URL that names no local file.
[[nodiscard]] std::optional<std::string> LocalPathBytes(const QUrl& url);

// The file URL of the path's bytes (made absolute against the current folder), carrying
// them percent-encoded as they are.
[[nodiscard]] QUrl LocalFileUrl(const std::string& bytes);

// The bytes of the existing path whose name Qt decoded to `text` (an absolute path as a file
// picker gives it). A component Qt could not decode (it holds replacement characters) is
// looked up in its folder's listing; where no single entry matches, the text's own bytes are
// used.
[[nodiscard]] std::string PathBytesOf(platform::System& system, const QString& text);

}  // namespace sorvane::ui::qt
