// Reads the few PPD keywords the program relies on (one expression per keyword, each value on
// its keyword's line) and rewrites PPD text in two ways: it writes the scanner keywords into a
// printer's PPD, and it turns the PPD of a queue shared by another computer into one for a local
// queue that forwards to it. It does not parse PPD syntax in general.
//
// A parser is made from PPD text, or from none (a PPD that could not be read): then every reading
// answers "none". It does no I/O: whoever has the PPD reads it (a print queue from the print
// server, with the queue list).
//
// Threads: any thread; the expressions and the class operations are shared. Owns its text.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <optional>

namespace pravon {

// Where a queue's driver comes from.
enum TVKDriverOrigin : unsigned {
    TVKDriverOriginNone = 0,     // no PPD
    TVKDriverOriginGeneric = 1,
    TVKDriverOriginAirPrint = 2, // driverless
    TVKDriverOriginQZ = 3,       // the maker's driver
};

class TVKPPDParser {
public:
    // The setting that names the maker's driver folder, which every PPD of the maker's driver
    // names somewhere (its filters, icons or tools), and its default.
    static inline const QString QZDriverFolderKey = QStringLiteral("QZDriverFolder");
    static inline const QString DefaultQZDriverFolder = QStringLiteral("/opt/qz/");

    explicit TVKPPDParser(std::optional<QString> ppdContent);

    // The text; none when there was none.
    const std::optional<QString> &PPD() const { return text_; }

    // The text of the first capture group of the expression's first match in `text`; none when
    // nothing matches.
    static std::optional<QString> valueFromString(const QString &text, const QRegularExpression &expression);
    std::optional<QString> valueFromString(const QRegularExpression &expression) const;

    // One expression per keyword, compiled once for the process.
    static const QRegularExpression &AppleIconPathRegularExpression();
    static const QRegularExpression &QZIconPathRegularExpression();
    static const QRegularExpression &QZUtilityPathRegularExpression();
    static const QRegularExpression &AirPrintValueRegularExpression();
    static const QRegularExpression &cupsFilterRegularExpression();
    static const QRegularExpression &cupsFilter2RegularExpression();
    static const QRegularExpression &ICADriverRegularExpression();
    static const QRegularExpression &APScannerUUIDRegularExpression();
    static const QRegularExpression &APScannerModulePathRegularExpression();
    static const QRegularExpression &APAutoSetupToolPathRegularExpression();
    static const QRegularExpression &cupsIPPSuppliesRegularExpression();
    static const QRegularExpression &CUPSFaxRegularExpression();
    static const QRegularExpression &modelNameRegularExpression();
    // The maker's driver folder (the setting QZDriverFolderKey), as it is searched for.
    static QString QZDriverFolder();

    // Readings; none, false or TVKDriverOriginNone without text.
    std::optional<QUrl> iconURL() const;
    TVKDriverOrigin driverOrigin() const;
    bool isFax() const;
    bool isScanCapable() const;
    std::optional<QString> modelName() const;
    std::optional<QString> QZUtilityPath() const;
    std::optional<QString> scannerUUID() const;
    std::optional<QString> scannerModulePath() const;
    std::optional<QString> autoSetupToolPath() const;

    // Replaces the scanner keywords: drops every "APICADriver", "APScannerUUID" and
    // "APScannerModulePath" line and appends them anew (the UUID in upper case, the module path
    // only when not empty). The text unchanged when it or the UUID is missing.
    static std::optional<QString> addjustPPDContent(const std::optional<QString> &content,
                                                    const std::optional<QString> &scannerUUID,
                                                    const QString &modulePath);
    // The PPD of a local queue that forwards to a shared one: keeps only the keywords a local
    // queue needs (TVKRemotePPDFilter; no filter, tool, icon or scanner line of the other
    // computer), appends pass-through filters (with the command filter when the maker's driver
    // folder was named) and the remote queue's identifier when there is one. Every PPD from
    // another computer goes through it, with or without an identifier; none when the text is
    // missing.
    static std::optional<QString> removeCUPSFiltersAndAddjustPPDContent(const std::optional<QString> &content,
                                                                        const std::optional<QString> &remoteQueueID);

private:
    std::optional<QString> value(const QRegularExpression &expression) const;

    std::optional<QString> text_;
};

} // namespace pravon
