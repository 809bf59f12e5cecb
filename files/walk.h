#pragma once
// The common walk over one folder, private to the file operations.

#include <set>
#include <string>

#include "platform/system.h"

namespace sorvane::files {

enum class Flow { kContinue, kStop };

enum class Listing {
  kListed,      // every entry was offered (or the callback stopped early)
  kUnlistable,  // the folder cannot be listed: missing, no folder, no access, path too long
};

// The folders one walk has entered. A folder met again (a link loop, or two links to one
// folder) is offered as an empty folder, so each folder is walked once per walk and no file
// is processed twice by one command.
class VisitedFolders {
 public:
  // True the first time the folder of this identity is seen; true also when its identity
  // cannot be told.
  [[nodiscard]] bool FirstVisit(const std::optional<platform::FolderId>& folder);

 private:
  std::set<platform::FolderId> seen_;
};

// Lists `folder` and calls `onEntry(fullPath, entry)` for every folder and regular file but
// "." and ".." (compared byte for byte) in the order the platform gives them, until it
// returns kStop. Links (to files or folders, and on Win32 every reparse point) and special
// files (pipes, sockets, devices) are passed over: a walk never follows a link out of the
// tree nor rewrites one as a copy, and what a link inside the tree leads to is met under its
// own path; special files hold nothing to protect.
// The full path is the folder, the platform separator and the name, the folder used
// unchanged (a trailing separator gives a doubled one); it is formed in one buffer per level,
// so listing a folder allocates nothing per entry. The listing is closed before this
// returns, on every path.
template <class OnEntry>
[[nodiscard]] Listing ForEachEntry(platform::System& system, VisitedFolders& visited,
                                   const std::string& folder, OnEntry&& onEntry) {
  // The listing's search pattern (folder, separator, "*.*") must fit the platform limit.
  if (!platform::FitsPathLimit(system, folder.size() + 4)) return Listing::kUnlistable;
  platform::ErrorCode error = 0;
  std::unique_ptr<platform::FolderListing> listing = system.ListFolder(folder, error);
  if (!listing) return Listing::kUnlistable;
  if (!visited.FirstVisit(listing->Identity())) return Listing::kListed;
  std::string path;
  path.reserve(system.PathLimit());
  platform::FolderEntry entry;
  while (listing->Next(entry)) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.kind == platform::EntryKind::kLink || entry.kind == platform::EntryKind::kOther) {
      continue;
    }
    path.assign(folder).push_back(system.Separator());
    path.append(entry.name);
    if (onEntry(static_cast<const std::string&>(path), entry) == Flow::kStop) break;
  }
  return Listing::kListed;
}

}  // namespace sorvane::files
