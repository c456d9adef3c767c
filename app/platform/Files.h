// Files the program writes for the user: whole or not at all, failures with the system's reason.
#pragma once
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <sys/types.h>

namespace lq {

// The system's text for an error number ("No space left on device").
QString SystemReason(int err = errno);

// Puts why into *error (when error is not null) and gives false.
bool Fail(QString* error, const QString& why);

// The mode of a new file of the user's: read and write for all, less the user's umask.
mode_t UserFileMode();
// Gives the file at path (or open as fd) the mode of a new file of the user's.
bool SetUserFileMode(int fd);
bool SetUserFileMode(const QString& path);

// A new empty file in target's folder, named after it, for a write that is renamed over
// target once complete; its path into *temp; the mode of a new file of the user's. The open
// descriptor, or -1 with the reason.
int TempBeside(const QString& target, QByteArray* temp, QString* error);

// Writes data as the file path, whole or not at all: a new file in its folder, renamed over
// it once written and synced. False, with the system's reason, on any failure.
bool WriteWhole(const QString& path, const QByteArray& data, QString* error = nullptr);

// Something is at path: a file, a folder, or a link, also one that leads nowhere.
bool PathTaken(const QString& path);

// Renames from to to, never over anything already at to (a file, a folder, a link): then
// false with the reason "File exists". False, with the system's reason, on any failure.
bool RenameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// One user of a file at a time, across the program's instances: an exclusive lock on a file
// beside it (path + ".lock"). The system lets go of it when the process ends in any way, so a
// crash never leaves the file locked; release() also removes the lock file. A link at the lock
// file's name is not followed: the lock is refused, naming the link.
class FileLock {
public:
    enum Result { Taken, Busy, Failed };

    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Taken: this object holds it. Busy: another holder has it. Failed: the lock file cannot
    // be made (the reason into *error).
    Result take(const QString& path, QString* error = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }
    static QString lockPath(const QString& path) { return path + QStringLiteral(".lock"); }

private:
    int fd_ = -1;
    QByteArray lock_;
};

}  // namespace lq
