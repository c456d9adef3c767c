// Zip archives of the memory downloads.
#pragma once
#include <QString>

namespace lq {

// Creates a new empty archive (the 22-byte end record alone). Refuses a path that exists.
bool CreateZip(const QString& path);

// Adds the file to the archive as one deflated entry at its root, named by the file's own
// name (after the last "/"). A missing archive is created first. Refuses an existing file
// that is not a zip and a name the archive already holds. On any failure the archive stays
// byte for byte as it was (a missing one stays missing).
bool AddToZip(const QString& zipPath, const QString& filePath);

}  // namespace lq
