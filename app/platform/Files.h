// Files the program writes for the user: whole or not at all, failures with the system's reason.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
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

// "base.ext" for the first choice of a name, then "base_2.ext", "base_3.ext"...
QString NumberedName(const QString& base, int n, const QString& ext);

// A file written whole. It is made new beside its target under a name that says what it is
// (target + ".tmp", or target + ".<n>.tmp" while that is taken) and is held locked until it
// has its name, so that RemoveLeftovers tells a write under way from a killed one's leftover.
// finish() syncs and closes it before it takes the target's name, and syncs the folder after.
// An unfinished one is removed when the object goes.
class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile() { discard(); }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // The new temporary for target, with the mode of a new file of the user's.
    bool create(const QString& target, QString* error = nullptr);
    bool write(const QByteArray& data, QString* error = nullptr);
    // Takes the name `to`: over what is there when replace, else never over anything (then
    // false with the reason "File exists" and the temporary kept for another name). False,
    // with the system's reason, on any failure.
    bool finish(const QString& to, bool replace, QString* error = nullptr);
    void discard();
    QString temp() const { return QFile::decodeName(temp_); }
    // The last finish failed only because its name was taken: the temporary waits for another.
    bool nameTaken() const { return nameTaken_; }

private:
    int fd_ = -1;
    int folder_ = -1;  // the target's folder, for its lock and its sync
    QByteArray temp_;
    bool nameTaken_ = false;
};

// The temporaries of files whose names match targetPattern (a regular expression of whole
// names, without anchors).
QRegularExpression TemporaryOf(const QString& targetPattern);
// Removes from folder the files that `ours` matches whole and that a killed write left: a
// regular file (never a link or a folder) of this user that no write under way holds. The
// number removed.
int RemoveLeftovers(const QString& folder, const QRegularExpression& ours);

// Syncs the folder that holds path, so that a name given in it stays after a power cut.
bool SyncFolderOf(const QString& path, QString* error = nullptr);

// Writes data as the file path, whole or not at all (a WholeFile renamed over it).
bool WriteWhole(const QString& path, const QByteArray& data, QString* error = nullptr);
// Writes data whole under the first of NumberedName(base, n, ext), n = 1..999, that nothing
// holds, never over anything; the name made into *made.
bool WriteNew(const QString& base, const QString& ext, const QByteArray& data, QString* made,
              QString* error = nullptr);

// Something is at path: a file, a folder, or a link, also one that leads nowhere.
bool PathTaken(const QString& path);

// Renames from to to, never over anything already at to (a file, a folder, a link): then
// false with the reason "File exists"; then syncs the folder. False, with the system's
// reason, on any failure (a name the folder could not keep is given back to from).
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
