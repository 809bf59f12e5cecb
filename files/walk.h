#pragma once
// The common walk over one folder, private to the file operations.

#include <set>
#include <string>

#include "platform/system.h"

namespace sorvane::files {

enum class Flow { kContinue, kStop };

enum class Listing {
  kListed,      // every entry was offered (or the callback stopped early)
  kNoFolder,    // the path names no folder: nothing is there, or it is not a folder
  kTooLong,     // the folder's listing pattern exceeds the platform's path limit
  kUnlistable,  // the folder cannot be listed (no access, ...) or its listing broke off
                // with an error midway: the entries offered so far are not all
};

// Where a walk's folder lies: the target itself, or a folder below it.
enum class FolderLevel { kTarget, kSubFolder };

// How the listing of one folder went, with the system's code for kNoFolder and kUnlistable.
struct ListingOutcome {
  Listing listing = Listing::kListed;
  platform::ErrorCode error = 0;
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
// returns, on every path. A listing that ends in an error is never taken for the end of the
// folder: it gives kUnlistable after the entries offered before the error.
template <class OnEntry>
[[nodiscard]] ListingOutcome ForEachEntry(platform::System& system, VisitedFolders& visited,
                                          const std::string& folder, OnEntry&& onEntry) {
  // The listing's search pattern (folder, separator, "*.*") must fit the platform limit.
  if (!platform::FitsPathLimit(system, folder.size() + 4)) return {Listing::kTooLong, 0};
  platform::ErrorCode error = 0;
  std::unique_ptr<platform::FolderListing> listing = system.ListFolder(folder, error);
  if (!listing) {
    return {platform::NamesNoFolder(error) ? Listing::kNoFolder : Listing::kUnlistable, error};
  }
  if (!visited.FirstVisit(listing->Identity())) return {Listing::kListed, 0};
  std::string path;
  path.reserve(system.PathLimit());
  platform::FolderEntry entry;
  for (;;) {
    switch (listing->Next(entry, error)) {
      case platform::ListingStep::kEnd:
        return {Listing::kListed, 0};
      case platform::ListingStep::kFailed:
        return {Listing::kUnlistable, error};
      case platform::ListingStep::kEntry:
        break;
    }
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.kind == platform::EntryKind::kLink || entry.kind == platform::EntryKind::kOther) {
      continue;
    }
    path.assign(folder).push_back(system.Separator());
    path.append(entry.name);
    if (onEntry(static_cast<const std::string&>(path), entry) == Flow::kStop) {
      return {Listing::kListed, 0};
    }
  }
}

}  // namespace sorvane::files
