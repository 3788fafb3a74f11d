// The file a download writes: opened to replace what the file holds, written with write(2) so
// that a failure keeps its system error (ENOSPC for a full disk), closed once.
//
// Threads: the thread that uses it. Owns its descriptor.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>

namespace pravon {

class TVKDownloadDestinationFile {
public:
    TVKDownloadDestinationFile() = default;
    ~TVKDownloadDestinationFile() { (void)close(); }
    TVKDownloadDestinationFile(const TVKDownloadDestinationFile &) = delete;
    TVKDownloadDestinationFile &operator=(const TVKDownloadDestinationFile &) = delete;

    // Opens `path` for writing from its first byte (made with mode 0600 when missing; a link is
    // refused). Closes a file opened before.
    Status open(const QString &path);
    bool isOpen() const { return fd_ >= 0; }
    // All of the bytes, or the POSIX error of the write that failed.
    Status write(const char *data, qsizetype length);
    // The POSIX error of closing (a delayed write error shows here).
    Status close();

private:
    int fd_ = -1;
};

} // namespace pravon
