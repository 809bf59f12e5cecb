// TotalTreeSize, EncryptTree, DecryptTree and CheckTree: the common walk with each walk's
// action for a file, its combination of sub-folder results and its stop rule.

#include <string>

#include "files/protect.h"
#include "files/walk.h"
#include "platform/codepage.h"

namespace sorvane::files {

bool VisitedFolders::FirstVisit(platform::System& system, const std::string& folder) {
  const std::optional<platform::FolderId> id = system.IdentifyFolder(folder);
  if (!id) return true;
  return seen_.insert(*id).second;
}

std::string JoinPath(const platform::System& system, const std::string& folder,
                     const std::string& name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).push_back(system.Separator());
  path.append(name);
  return path;
}

struct Processor::Walk {
  VisitedFolders visited;
};

namespace {

// The sizing error box's text: the entry's name, a line break and the system's text, within
// the 255 bytes of the message buffer and never cut inside a character.
constexpr std::size_t kMessageLimit = 255;

}  // namespace

void Processor::ShowSizingError(const std::string& name, platform::ErrorCode error) {
  std::string reason = system_.ErrorText(error);
  if (reason.empty()) reason = "Error " + std::to_string(error);
  const std::string message = name + "\n" + reason;
  host_.ShowError(std::string(platform::CutUtf8(message, kMessageLimit)));
}

std::int64_t Processor::TotalTreeSize(const std::string& folder) {
  Walk walk;
  return SizeTree(folder, walk);
}

std::int64_t Processor::SizeTree(const std::string& folder, Walk& walk) {
  std::int64_t sum = 0;
  bool failed = false;
  (void)ForEachEntry(system_, walk.visited, folder,
                     [&](const std::string& path, const platform::FolderEntry& entry) {
                       if (entry.isFolder) {
                         const std::int64_t below = SizeTree(path, walk);
                         if (below < 0) failed = true;
                         sum += below;
                       } else {
                         const platform::Probe probe = system_.ProbeFile(path);
                         if (probe.outcome != platform::ProbeOutcome::kFile) {
                           ShowSizingError(entry.name, probe.error);
                           failed = true;
                         }
                         sum += static_cast<std::int64_t>(probe.size);
                       }
                       return failed ? Flow::kStop : Flow::kContinue;
                     });
  return failed ? -1 : sum;
}

int Processor::EncryptTree(const std::string& folder, const Password& password,
                           std::uint64_t totalBytes, std::uint64_t& doneBytes) {
  Walk walk;
  return EncryptTreeIn(folder, walk, password, totalBytes, doneBytes);
}

int Processor::EncryptTreeIn(const std::string& folder, Walk& walk, const Password& password,
                             std::uint64_t totalBytes, std::uint64_t& doneBytes) {
  int result = 1;
  const Listing listing = ForEachEntry(
      system_, walk.visited, folder, [&](const std::string& path, const platform::FolderEntry& entry) {
        result = entry.isFolder ? EncryptTreeIn(path, walk, password, totalBytes, doneBytes)
                                : EncryptOneFile(path, password, totalBytes, doneBytes);
        return result == 0 ? Flow::kStop : Flow::kContinue;
      });
  return listing == Listing::kUnlistable ? 0 : result;
}

int Processor::DecryptTree(const std::string& folder, const Password& password,
                           std::uint64_t totalBytes, std::uint64_t& doneBytes, int& failures) {
  Walk walk;
  return DecryptTreeIn(folder, walk, password, totalBytes, doneBytes, failures);
}

int Processor::DecryptTreeIn(const std::string& folder, Walk& walk, const Password& password,
                             std::uint64_t totalBytes, std::uint64_t& doneBytes,
                             int& failures) {
  int count = 0;
  (void)ForEachEntry(system_, walk.visited, folder,
                     [&](const std::string& path, const platform::FolderEntry& entry) {
                       if (entry.isFolder) {
                         count += DecryptTreeIn(path, walk, password, totalBytes, doneBytes,
                                                failures);
                       } else if (DecryptOneFile(path, password, totalBytes, doneBytes,
                                                 ReportWrongPassword::kNo) == 1) {
                         ++count;
                       } else {
                         ++failures;
                       }
                       return Flow::kContinue;
                     });
  return count;
}

int Processor::CheckTree(const std::string& folder, const Password& password) {
  Walk walk;
  return CheckTreeIn(folder, walk, password);
}

int Processor::CheckTreeIn(const std::string& folder, Walk& walk, const Password& password) {
  int verdict = kTreeNoFile;
  (void)ForEachEntry(system_, walk.visited, folder,
                     [&](const std::string& path, const platform::FolderEntry& entry) {
                       if (entry.isFolder) {
                         verdict = CheckTreeIn(path, walk, password);
                       } else {
                         verdict = CheckOneFile(system_, path, password) == 1
                                       ? kTreeProtected
                                       : kTreeNotProtected;
                       }
                       return verdict == kTreeNoFile ? Flow::kContinue : Flow::kStop;
                     });
  return verdict;
}

}  // namespace sorvane::files
