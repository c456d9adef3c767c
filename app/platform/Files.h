// Files the program writes for the user: whole or not at all, failures with the system's reason.
#pragma once
#include <QByteArray>
#include <QString>

#include <cerrno>

namespace lq {

// The system's text for an error number ("No space left on device").
QString SystemReason(int err = errno);

// Puts why into *error (when error is not null) and gives false.
bool Fail(QString* error, const QString& why);

// A new empty file in target's folder, named after it, for a write that is renamed over
// target once complete; its path into *temp. The open descriptor, or -1 with the reason.
int TempBeside(const QString& target, QByteArray* temp, QString* error);

// Writes data as the file path, whole or not at all: a new file in its folder, renamed over
// it once written and synced. False, with the system's reason, on any failure.
bool WriteWhole(const QString& path, const QByteArray& data, QString* error = nullptr);

}  // namespace lq
