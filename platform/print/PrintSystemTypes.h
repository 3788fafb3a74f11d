// Values of the print system: one queue as the local print server lists it, and one paper size
// of a queue. Plain values, copied freely between threads.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace pravon {

struct PrintSystemPaper {
    QString identifier;    // "iso-a4", "na-letter", ... (see pwgMediaIdentifier)
    QString localizedName; // for display
    double width = 0;      // points
    double height = 0;     // points
    double marginTop = 0;  // points
    double marginLeft = 0;
    double marginBottom = 0;
    double marginRight = 0;
    bool operator==(const PrintSystemPaper &other) const = default;
};

struct PrintSystemPrinter {
    QString identifier;            // the print server's queue name
    QString name;                  // the display name ("printer-info", else the queue name)
    // The device URI as the server gives it (none when it gives none): a text, since a "dnssd"
    // URI's host is a service name with blanks and capitals that a URL host may not hold.
    std::optional<QString> deviceURI;
    std::optional<QUrl> ppdURL;    // where the queue's PPD is read (PrintSystemBackend::copyPPDData)
    bool isDefault = false;
};

// The paper identifier of a PWG self-describing media name: the class and size name without the
// dimensions, joined by "-" ("iso_a4_210x297mm" -> "iso-a4", "na_letter_8.5x11in" ->
// "na-letter"); other names are kept as they are.
QString pwgMediaIdentifier(const QString &pwgName);

// Hundredths of millimetres to points.
double hundredthsOfMillimetreToPoints(int value);

// The longest PPD that is read; longer ones are refused.
inline constexpr qint64 kMaxPPDBytes = 16 * 1024 * 1024;

// Reads a local file as a PPD (at most kMaxPPDBytes); an error of PrintSystemErrorDomain when it
// cannot be read or is too long.
Result<QByteArray> readPPDFile(const QString &path);

inline const QString PrintSystemErrorDomain = QStringLiteral("PrintSystemErrorDomain");

} // namespace pravon
