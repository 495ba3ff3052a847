// PictureSource: where the encoded bytes of a picture come from — a file opened once, or bytes in
// memory. The decoders read it by position, so several decodes of the same picture may run at once
// and none of them depends on a file position.
//
// Only regular files are opened: a FIFO, a device, a socket or a folder is refused at once (it is
// opened without blocking, then looked at), so reading a picture can never wait for a writer or
// read an endless stream. The file stays open as long as some copy of the source exists, so the
// bytes decoded later are those of the file that was checked, even if its name is reused meanwhile.
//
// Thread: a PictureSource is an immutable value, cheap to copy, usable from any thread.
#pragma once

#include "platform/Status.h"

#include <QByteArray>
#include <QString>
#include <memory>

class PictureSource {
public:
    PictureSource() = default;  // no bytes
    // Opens `path` for reading; fails with a one-line reason when it cannot be opened or is not a
    // regular file. A path into the program's embedded resources (":/...") is read into memory.
    static Result<PictureSource> open(const QString& path);
    static PictureSource fromBytes(QByteArray bytes);

    bool isFile() const { return file_ != nullptr; }
    // The bytes of an in-memory source (empty for a file).
    const QByteArray& bytes() const { return bytes_; }
    // The file's size when it was opened, or the number of bytes in memory.
    qint64 size() const;

    // Copies up to `size` bytes from `offset` into `into`; returns how many (0 at the end), or -1
    // when the file cannot be read (errno says why).
    qint64 read(qint64 offset, void* into, qint64 size) const;
    // The first `size` bytes (fewer when there are not as many; empty on a read error).
    QByteArray head(qint64 size) const;

private:
    struct File;
    std::shared_ptr<const File> file_;
    QByteArray bytes_;
};
