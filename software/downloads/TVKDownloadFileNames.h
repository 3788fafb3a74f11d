// File names for downloads: the name a server suggests (Content-Disposition, else the URL's last
// path segment) made safe to use inside a folder, and the next free numbered name beside a taken
// one, with the file made at once so that no other writer can take the name in between.
//
// A safe name holds no path separator (only what follows the last one is kept), no control
// character, does not begin with a dot or a space, is not empty and is at most MaximumNameBytes
// bytes long in UTF-8 (shortened before its extension).
//
// Threads: any. Stateless.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace pravon::TVKDownloadFileNames {

inline constexpr int MaximumNameBytes = 200;
// The name used when nothing usable is left of a suggestion.
inline const QString FallbackName = QStringLiteral("download");

enum class NumberStyle {
    Spaced,   // "setup (2).zip"
    Adjacent, // "setup(2).zip"
};

QString sanitizedFileName(const QString &suggested);
// The file name of Content-Disposition (filename* in UTF-8 first, then filename), else the
// percent-decoded last segment of the URL's path; sanitised.
QString suggestedFileName(const QList<QPair<QByteArray, QByteArray>> &headers, const QUrl &url);
// The name with the number n in the given style: before the extension, the extension being what
// follows the last dot of a name that has text before that dot.
QString numberedName(const QString &name, quint64 n, NumberStyle style);
// The path of `name` in `folder`, or of the first numbered name from 2 up that no file or
// folder has.
QString nextFreePath(const QString &folder, const QString &name, NumberStyle style);
// Makes a new empty file (mode 0600) of `name` in `folder`, or of the first numbered name that is
// free, never replacing anything; its path, or the error of the last try.
Result<QString> createUniqueFile(const QString &folder, const QString &name, NumberStyle style);

} // namespace pravon::TVKDownloadFileNames
