#pragma once

#include <QString>

class QFileDevice;

namespace vorka::platform {

// A file renamed into place is only as safe as what reached the disk before the
// rename: after a power cut the final name could otherwise stand for an empty or
// cut file. Both return false when the system refused; the caller then keeps
// the previous file.

// Writes the file's buffered and cached data through to the disk.
bool flushToDisk(QFileDevice &file);

// Makes the folder's entries (a rename just done in it) reach the disk.
bool flushFolderToDisk(const QString &folder);

} // namespace vorka::platform
