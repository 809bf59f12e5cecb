/*
 * Turns paths between the program's raw bytes and the QString text Qt works with, in both
 * directions. ReadablePath and ReadableComponent read bytes as strict UTF-8 first, then as CP932,
 * and only then let Qt put in replacement characters. LocalPathBytes and LocalFileUrl carry the
 * bytes through a file URL's percent-encoding, so non-UTF-8 names survive the trip. PathBytesOf
 * reverses Qt's decoding; only for components holding replacement characters does it ask the
 * folder listing of `platform::System`.
 */
#include "ui/qt/path_text.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <memory>

#include "platform/codepage.h"

namespace sorvane::ui::qt {
namespace {

constexpr char kSeparator = '/';

// The UTF-8 reading of the bytes; nothing when they are not UTF-8.
std::optional<QString> StrictUtf8(const std::string& bytes) {
  // Stateless keeps the decoder from carrying state between calls, and hasError then reports any
  // invalid sequence in these bytes.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// Falls back from strict UTF-8 to CP932. Only when both fail does fromStdString decode lossily,
// with replacement characters.
QString ReadableComponent(const std::string& bytes) {
  if (std::optional<QString> utf8 = StrictUtf8(bytes)) return *utf8;
  if (const std::optional<std::string> cp932 = platform::Cp932ToUtf8(bytes)) {
    return QString::fromStdString(*cp932);
  }
  return QString::fromStdString(bytes);
}

// The one entry of `folder` whose name Qt reads as `name`; nothing when none or several do.
std::optional<std::string> EntryNamed(platform::System& system, const std::string& folder,
                                      const QString& name) {
  platform::ErrorCode error = 0;
  const std::unique_ptr<platform::FolderListing> listing = system.ListFolder(folder, error);
  if (!listing) return std::nullopt;
  std::optional<std::string> found;
  platform::FolderEntry entry;
  while (listing->Next(entry, error) == platform::ListingStep::kEntry) {
    if (QFile::decodeName(QByteArray::fromStdString(entry.name)) != name) continue;
    if (found) return std::nullopt;  // two names read alike: which one was picked is unknown
    found = entry.name;
  }
  return found;
}

}  // namespace

QString ReadablePath(const std::string& bytes) {
  // The cut below runs only for mixed paths, so that each component may take its own reading.
  if (std::optional<QString> whole = StrictUtf8(bytes)) return *whole;
  QString text;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = bytes.find(kSeparator, begin);
    // With end at npos, end - begin exceeds what remains and substr clamps it to the tail. A
    // trailing separator yields an empty last component.
    text += ReadableComponent(bytes.substr(begin, end - begin));
    if (end == std::string::npos) break;
    text += QChar(kSeparator);
    begin = end + 1;
  }
  return text;
}

std::optional<std::string> LocalPathBytes(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
  // A URL with a host names a share; its local form is Qt's to make.
  if (!url.host().isEmpty()) return QFile::encodeName(url.toLocalFile()).toStdString();
  // The fully encoded path is pure ASCII, so toLatin1 loses nothing. Percent-decoding then gives
  // back the original bytes whatever their encoding.
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

QUrl LocalFileUrl(const std::string& bytes) {
  QByteArray path = QByteArray::fromStdString(bytes);
  if (!path.startsWith(kSeparator)) {
    // The current folder goes through Qt's own encodeName, so it joins the relative bytes as
    // bytes.
    path = QFile::encodeName(QDir::currentPath()) + kSeparator + path;
  }
  // Separators stay literal; every other byte outside the unreserved set is percent-encoded.
  return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

std::string PathBytesOf(platform::System& system, const QString& text) {
  // With no replacement characters, encodeName inverts Qt's decodeName exactly.
  if (!text.contains(QChar::ReplacementCharacter)) return QFile::encodeName(text).toStdString();
  const QStringList components = text.split(QChar(kSeparator));
  std::string bytes;
  for (qsizetype i = 0; i < components.size(); ++i) {
    const QString& component = components[i];
    std::optional<std::string> name;
    if (component.contains(QChar::ReplacementCharacter)) {
      // For an absolute path the first component is empty, so the lookup then runs in "/". Later
      // lookups run in the resolved bytes built so far.
      name = EntryNamed(system, bytes.empty() ? std::string(1, kSeparator) : bytes, component);
    }
    if (i > 0) bytes += kSeparator;
    bytes += name ? *name : QFile::encodeName(component).toStdString();
  }
  return bytes;
}

}  // namespace sorvane::ui::qt
