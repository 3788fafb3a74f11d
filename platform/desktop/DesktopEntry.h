// A desktop entry file (the [Desktop Entry] group of a .desktop file), parsed apart from reading
// it: its type, name, icon, the MIME types it handles, whether it is hidden, and its Exec line
// split into the program and its arguments with a URL put in place of its field codes. Stateless
// values; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pravon {

class DesktopEntry {
public:
    static QString errorDomain() { return QStringLiteral("PravonDesktopEntryErrorDomain"); }
    enum ErrorCode { TooLarge = 1, NoEntryGroup = 2, BadExecLine = 3, Unreadable = 4 };
    // The largest desktop file read; larger ones are refused.
    static constexpr qsizetype MaximumFileSize = 256 * 1024;
    // The most arguments an Exec line may have.
    static constexpr qsizetype MaximumExecArguments = 256;

    static Result<DesktopEntry> parse(const QByteArray &contents);
    // Reads and parses the file (at most MaximumFileSize bytes).
    static Result<DesktopEntry> load(const QString &path);

    QString type() const { return type_; }
    QString name() const { return name_; }
    QString icon() const { return icon_; }
    QString exec() const { return exec_; }
    QString tryExec() const { return tryExec_; }
    QStringList mimeTypes() const { return mimeTypes_; }
    bool isHidden() const { return hidden_; }

    // The Exec line as a program and its arguments, with `url` in place of %u, %U, %f or %F
    // (one argument, never split or interpreted by a shell), %% as %, %i as "--icon" and the icon,
    // %c as the name, %k as `desktopFilePath`, and the deprecated codes dropped. The URL is added
    // only once; an Exec line without a URL code gets none. Errors for unbalanced quotes or an
    // empty line.
    Result<QStringList> execArguments(const QString &url, const QString &desktopFilePath = {}) const;

    // Splits an Exec value into its arguments by the desktop-entry quoting rules.
    static Result<QStringList> splitExec(const QString &exec);

private:
    QString type_, name_, icon_, exec_, tryExec_;
    QStringList mimeTypes_;
    bool hidden_ = false;
};

} // namespace pravon
