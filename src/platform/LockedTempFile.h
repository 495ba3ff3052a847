// LockedTempFile: a hidden temporary file, "<folder>/<prefix>XXXXXXXX.tmp", that holds an exclusive
// flock from its creation until it has been moved into place or removed. The lock is how a later
// clean-up tells a file that some live process or thread is still writing (locked: kept) from one left
// behind by a program that was killed (its lock died with it: removed, see removeStale).
//
// A new file gets the permissions every new file of the user gets: the kernel applies the process's
// umask (or the folder's default ACL) when it creates the file. Nothing here reads or changes the
// umask.
//
// Thread: one object is used by one thread at a time; different objects (and removeStale) may run on
// any threads and in any processes at once. The object owns its descriptor and, until it is moved into
// place, its file: the destructor removes a file that was never moved, then closes (and so unlocks).
#pragma once

#include "platform/Status.h"

#include <sys/types.h>
#include <QByteArray>
#include <QString>

class LockedTempFile {
public:
    // Creates and locks a new file with a fresh name. Fails when the folder cannot be written.
    static Result<LockedTempFile> create(const QString& folder, const QString& prefix);

    // Removes the files "<prefix>*.tmp" in `folder` whose lock can be taken at once (LOCK_NB): those
    // nobody is writing. Other names, links, folders and locked files are left alone; errors are
    // ignored (this is tidying). Returns how many files were removed.
    static int removeStale(const QString& folder, const QString& prefix);

    LockedTempFile(LockedTempFile&& other) noexcept;
    LockedTempFile& operator=(LockedTempFile&& other) noexcept;
    LockedTempFile(const LockedTempFile&) = delete;
    LockedTempFile& operator=(const LockedTempFile&) = delete;
    ~LockedTempFile();

    QString path() const;

    // Writes all of `bytes`, then flushes them to the disk (fsync). Every error is reported.
    Status write(const QByteArray& bytes);
    Status setPermissions(mode_t mode);

    // Moves the file to `target`, replacing whatever is there, and syncs the folder.
    Status replace(const QString& target);
    // Moves the file to `target` only if that name is free, and syncs the folder. When it is taken,
    // returns an error with *taken set, and the file stays here for another name.
    Status moveToNewName(const QString& target, bool* taken);

private:
    LockedTempFile(int fd, QByteArray path) : fd_(fd), path_(std::move(path)) {}
    void release();
    void syncFolder(const QByteArray& target);  // then lets go of the descriptor

    int fd_ = -1;
    QByteArray path_;  // empty once moved into place
};
