// The installer channel between Pravon and Pakrun, fixed once for both programs: the message
// identifiers, the stream markers, the package list with Pravon's private folder, the package
// separator and the service name (the path of Pravon's listening socket in the user's runtime
// folder).
//
// The channel is one connected Unix-domain SOCK_SEQPACKET socket: Pakrun connects to the path
// that Pravon listens on and both directions use that one connection, so the connection itself
// is Pakrun's reply port. Each datagram is one message (TVKInstallerMessageCodec).
//
// Pakrun's own texts (its package markers, its error texts and every stream marker) travel as
// messages 3 and 4, each package marker a message of its own (read as a whole, its path is all
// between the marker's head and tail); whatever the package tool printed travels apart from them, as messages 6 (its
// output) and 7 (its error text, part of an error message), which belong to the same two streams
// but are never read for markers: a package whose scripts print a marker's text cannot end a
// stream, name a package or fail the run.
//
// Pakrun's ready message carries a fresh random nonce, and Pravon's start marker message is that
// nonce immediately followed by the start marker: Pakrun discards whatever reached it before it
// had checked its peer and sent the nonce, so nothing sent before that check (by a process that
// has since become the signed program) can pass for Pravon's start marker.
// Constants and pure helpers; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace pravon {

enum TVKInstallerMessageID : std::uint32_t {
    TVKInstallerMessageStop = 0,
    TVKInstallerMessageStartMarker = 1,
    TVKInstallerMessagePackageList = 2,
    TVKInstallerMessageOutput = 3,
    TVKInstallerMessageError = 4,
    TVKInstallerMessageReady = 5,
    TVKInstallerMessageRelayedOutput = 6,
    TVKInstallerMessageRelayedError = 7,
};

class TVKInstallerChannel {
public:
    static inline const QString PackageSeparator = QStringLiteral(";");
    static inline const QString PackageMarkerFormat = QStringLiteral("[---- running package <%1> ---]");
    static inline const QString ErrorMarker = QStringLiteral("[---- installer error ----]\n");
    static inline const QString EndOfStreamMarker = QStringLiteral("[---- end of stream ----]\n");
    static inline const QString BeginOfStreamMarker = QStringLiteral("[---- begin of stream ----]\n");
    static inline const QByteArray StopPayload = QByteArrayLiteral("stop");

    static inline const QString SenderErrorDomain = QStringLiteral("com.qz.tarvik.IPCMessageSenderError");
    static inline const QString ListenerErrorDomain = QStringLiteral("com.qz.tarvik.IPCMessageListenerError");

    // The package list message's text: the start marker, then Pravon's private folder (the one
    // folder below which Pakrun takes packages), then the package paths, each after a separator.
    static QString packageListText(const QString &startMarker, const QString &privateFolder,
                                   const QStringList &packagePaths);
    // Pravon's private folder, where it downloads: the user's private temporary folder
    // (UserFolders).
    static Result<QString> privateFolder();

    // The package marker for one package path, exactly as it came in the package list.
    static QString packageMarker(const QString &packagePath);

    // A fresh service name: "<bundle identifier>-<UUID>" (upper-case UUID in 8-4-4-4-12 groups).
    static QString makeServiceName(const QString &bundleIdentifier);
    // A fresh start marker (the string form of a UUID).
    static QString makeStartMarker();
    // A fresh nonce for the ready message: 16 bytes of the system's cryptographic random source
    // as 32 upper-case hexadecimal digits.
    static QByteArray makeReadyNonce();
    // The payload of the start marker message: the ready message's nonce, then the marker.
    static QByteArray startMarkerPayload(const QByteArray &nonce, const QString &startMarker);

    // The folder for the channel's socket: $XDG_RUNTIME_DIR when it is a directory of this user
    // that nobody else may write to, else the user's private temporary folder.
    static Result<QString> runtimeFolder();
    // The socket path of a service name in that folder.
    static Result<QString> socketPathForServiceName(const QString &serviceName);
};

} // namespace pravon
