// Zip archives of the memory downloads.
#pragma once
#include <QString>

namespace lq {

// Size of an empty archive: its end record alone.
constexpr qint64 EmptyZipSize = 22;

// Creates a new empty archive (the end record alone). Refuses a path that exists. The
// system's reason of a failure into *error.
bool CreateZip(const QString& path, QString* error = nullptr);

// Adds the file to the archive as one deflated entry at its root, named by the file's own
// name (after the last "/"). A missing archive is created first. Refuses an existing file
// that is not a zip and a name the archive already holds. On any failure the archive stays
// byte for byte as it was (a missing one stays missing), and its reason goes into *error.
bool AddToZip(const QString& zipPath, const QString& filePath, QString* error = nullptr);

}  // namespace lq
