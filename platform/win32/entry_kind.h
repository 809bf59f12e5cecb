#pragma once
// The kind of an entry of a Win32 folder listing, by its own attributes and reparse tag.

#include <windows.h>

#include "platform/system.h"

namespace sorvane::platform::win32 {

#ifndef IO_REPARSE_TAG_LX_SYMLINK
#define IO_REPARSE_TAG_LX_SYMLINK 0xA000001DL
#endif
#ifndef IO_REPARSE_TAG_AF_UNIX
#define IO_REPARSE_TAG_AF_UNIX 0x80000023L
#endif

// The kind of a listed entry by its own attributes and reparse tag. Symbolic links and
// junctions (mount points) are links, whatever they lead to; a reparse point of another
// kind (a cloud placeholder, a deduplicated file) still holds the user's data and is the
// file or folder it says; a socket or a device is neither.
inline EntryKind KindOf(const WIN32_FIND_DATAW& found) {
  const DWORD attributes = found.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    switch (found.dwReserved0) {  // the reparse tag
      case IO_REPARSE_TAG_SYMLINK:
      case IO_REPARSE_TAG_MOUNT_POINT:
      case IO_REPARSE_TAG_LX_SYMLINK:
        return EntryKind::kLink;
      case IO_REPARSE_TAG_AF_UNIX:
        return EntryKind::kOther;
      default:
        break;
    }
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder : EntryKind::kFile;
}

}  // namespace sorvane::platform::win32
