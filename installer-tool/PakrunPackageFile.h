// How Pakrun (often root) opens what its parent names: a package, its signature, and the folder
// it deletes afterwards. Only the parent's user's own files inside that user's private temporary
// folder ("pravon-<uid>", the folder UserFolders gives Pravon, which holds its download folder,
// and which Pravon names at the head of its package list: Pakrun, under pkexec, has not Pravon's
// environment to find it by) are taken: every folder from the private folder down is opened relative to the one above it,
// never through a link, and must belong to the parent's user (the private folder open to nobody
// else, so that nobody else reaches anything below it); the
// file itself is looked at (through an O_PATH descriptor that opens nothing) before it is opened,
// so links, devices, FIFOs, sockets and another user's files are refused before a byte is read
// or a device's open has any effect. The folders above the private folder are the user's choice
// of temporary folder and are followed as they are: whatever they lead to, only the user's own
// files below it pass.
//
// Also: the check that a path and every folder above it belong to root and can be changed by
// nobody else (isRootOnlyPath), for the installed parent program and Pakrun's root staging.
//
// Threads: any (blocking file-system calls). Owns the descriptors it hands out.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/types.h>

namespace pravon {

// A file descriptor that closes itself.
class PakrunDescriptor {
public:
    explicit PakrunDescriptor(int fd = -1) : fd_(fd) {}
    ~PakrunDescriptor();
    PakrunDescriptor(PakrunDescriptor &&other) noexcept;
    PakrunDescriptor &operator=(PakrunDescriptor &&other) noexcept;
    PakrunDescriptor(const PakrunDescriptor &) = delete;
    PakrunDescriptor &operator=(const PakrunDescriptor &) = delete;
    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    int release();

private:
    int fd_;
};

class PakrunPackageFile {
public:
    static inline const QString ErrorDomain = QStringLiteral("pravon.PakrunPackageFile");
    enum ErrorCode {
        Outside = 1,    // not below the private folder the parent named, or not a plain path
        NotOwned = 2,   // a folder or the file belongs to another user, or others may write it
        NotRegular = 3, // a link, device, FIFO, socket or folder in the file's place
        Unreadable = 4, // missing, or the system refused
    };
    // How deep below the private folder a package may lie.
    static constexpr int MaxDepth = 16;

    // The folders of `path` as far as its file, checked as above for `owner`, when `path` lies
    // below `privateFolder` (the one the parent named, which must be named as UserFolders names
    // the owner's private temporary folder); a folder of that name anywhere else does not count.
    // The file itself is not looked at.
    static Result<PakrunPackageFile> locate(const QString &path, uid_t owner, const QString &privateFolder);

    // Opens `name` (the package's file name, or with ".sig" its signature) in the file's folder
    // for reading, when it is a regular file of the owner's.
    Result<PakrunDescriptor> openEntry(const QByteArray &name) const;
    Result<PakrunDescriptor> openFile() const { return openEntry(name_); }

    // Removes the file and its signature when they are regular files of the owner's, then the
    // file's folder when it is empty now and is not the private folder itself.
    void remove() const;

    int folderDescriptor() const { return folder_->get(); }
    QByteArray fileName() const { return name_; }

    // True when `path` (absolute, links resolved) and every folder above it belong to root, and
    // no other user may write any of them (a folder others may write is taken only when it is
    // sticky, as /tmp is, where only root may rename root's entries).
    static bool isRootOnlyPath(const QString &path, QString *why = nullptr);

private:
    PakrunPackageFile() = default;
    uid_t owner_ = 0;
    std::shared_ptr<PakrunDescriptor>
        container_; // the folder above the file's folder, when below the private one
    std::shared_ptr<PakrunDescriptor> folder_;
    QByteArray folderName_;
    QByteArray name_;
};

} // namespace pravon
