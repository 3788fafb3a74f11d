/*
 * Builds the PPD of a scanner from values held in memory, without asking any server. A start leads
 * to createPPD, which picks an icon through iconPath, refuses incomplete scanner information, and
 * fills the template in PPDContent. The finished bytes are kept, so later starts answer from them;
 * a refused attempt keeps nothing and is made anew at the next start. The answer comes before the
 * start call returns, so callers must be ready for it by then.
 */
#include "printqueues/provider/TVKScannerPPDFetcher.h"

#include "base/logging/TVKLog.h"
#include "discovery/connection/TVKICDeviceInfo.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"
#include "software/installed/TVKInstalledComponentsInfo.h"

#include <QDir>
#include <QFileInfo>

namespace pravon {

namespace {

// Longest value written: PPD lines are at most 255 bytes.
constexpr qsizetype ScannerPPDMaxValueLength = 200;

// A file name from a model name: path separators and control characters become "_", and a
// name of dots only cannot name a folder.
QString scannerIconFileName(const QString &modelName) {
    // "MX/200" becomes "MX_200". Characters are replaced one for one, so the length changes only
    // through the prefix below.
    QString name;
    for (const QChar c : modelName)
        name.append(c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f
                        ? QLatin1Char('_')
                        : c);
    // An empty name becomes "_" and ".." becomes "_..", so neither can stand for a folder; a name
    // such as "A.1" is left alone.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        name.prepend(QLatin1Char('_'));
    return name;
}

} // namespace

// Without scanner information the UUID and module path stay empty, and createPPD later refuses to
// make a PPD from them.
TVKScannerPPDFetcher::TVKScannerPPDFetcher(std::shared_ptr<ITVKPrinter> device,
                                           const std::shared_ptr<TVKICDeviceInfo> &scannerInfo)
    : device_(std::move(device)) {
    if (scannerInfo) {
        deviceUUID_ = scannerInfo->deviceUUID();
        deviceModulePath_ = scannerInfo->deviceModulePath();
        deviceIcon_ = scannerInfo->deviceIcon();
    }
}

TVKScannerPPDFetcher::TVKScannerPPDFetcher(std::shared_ptr<ITVKPrinter> device, QString deviceUUID,
                                           QString deviceModulePath, QImage deviceIcon)
    : device_(std::move(device)), deviceUUID_(std::move(deviceUUID)), deviceModulePath_(std::move(deviceModulePath)),
      deviceIcon_(std::move(deviceIcon)) {}

// Line breaks would end the PPD line and a double quote would end the value, so neither may
// survive. For example, the name Scan "Pro" followed by a line break and X becomes Scan 'Pro' X,
// all on one line.
QString TVKScannerPPDFetcher::safePPDValue(const QString &value) {
    QString safe;
    safe.reserve(value.size());
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            safe.append(QLatin1Char(' '));
        else if (c == QLatin1Char('"'))
            safe.append(QLatin1Char('\''));
        else
            safe.append(c);
    }
    // The cut leaves room for the rest of the line: the longest keyword with a variable value has
    // 20 characters, and the asterisk, colon, blank and two quotes add 5, so 200 ASCII characters
    // make a line of 225.
    return safe.left(ScannerPPDMaxValueLength);
}

QString TVKScannerPPDFetcher::genericScannerIconPath() {
    return Bundle::mainBundle().pathForResource(QStringLiteral("GenericScanner"), QStringLiteral("png"),
                                                QStringLiteral("images"));
}

// Only puts the path together and does not look at the disk; the caller tests whether the file
// exists. With folder "/M", module "Foo" and model "A/B" the result is "/M/Foo/resources/Device
// Icons/A_B.png".
QString TVKScannerPPDFetcher::moduleIconPath(const QString &modulesFolder, const QString &module,
                                             const QString &modelName) {
    // The module is a scanning-system module name, not a path: it names one folder there.
    if (module.isEmpty() || module == QLatin1String(".") || module == QLatin1String("..") ||
        module.contains(QLatin1Char('/')) || module.contains(QChar(0)))
        return {};
    return QStringLiteral("%1/%2/resources/Device Icons/%3.png").arg(modulesFolder, module, scannerIconFileName(modelName));
}

// Tries the sources in turn, and each is used only if the one before left the path empty. Though
// const, it can write a file.
QString TVKScannerPPDFetcher::iconPath() const {
    const QString modelName = device_ ? device_->modelName() : QString();
    QString path;
    // Without a model name there is no file to look for in the module's folder, so the search goes
    // on with the scanner's own image.
    if (!deviceModulePath_.isEmpty() && !modelName.isEmpty()) {
        const QString candidate =
            moduleIconPath(TVKInstalledComponentsInfo::scanModulesPath(), deviceModulePath_, modelName);
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            path = candidate;
    }
    if (path.isEmpty() && !deviceIcon_.isNull()) {
        if (const Result<QString> folder = UserFolders::temporaryFolder()) {
            const QString candidate =
                QDir(folder.value()).filePath(scannerIconFileName(modelName) + QStringLiteral(".png"));
            if (!QFileInfo(candidate).isFile()) {
                TVKLog(LogLevel::Info, "[TVKScannerPPDFetcher] - Creating the icon at the path: %@", candidate);
                deviceIcon_.save(candidate, "PNG");
            }
            path = candidate;
        }
    }
    // Also catches an image that could not be saved: the candidate above is taken without asking
    // whether the save worked, and this test then falls back to the generic icon.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        path = genericScannerIconPath();
    return path;
}

// Works only from its arguments, so the same values give the same text. The four arguments pass
// through safePPDValue, while the other values are constants that need no such care.
QString TVKScannerPPDFetcher::PPDContent(const QString &modelName, const QString &deviceUUID,
                                         const QString &modulePath, const QString &iconPath) {
    const QString model = safePPDValue(modelName);
    const QString uuid = safePPDValue(deviceUUID);
    // The order of the table is the order of the lines, and "*PPD-Adobe" has to stay first because
    // a PPD file begins with it. The flag says whether the value stands in quotes: FormatVersion
    // gives *FormatVersion: "4.3", while LanguageVersion gives *LanguageVersion: English.
    const struct {
        const char *keyword;
        QString value;
        bool quoted;
    } lines[] = {
        {"PPD-Adobe", QStringLiteral("4.3"), true},
        {"FormatVersion", QStringLiteral("4.3"), true},
        {"LanguageEncoding", QStringLiteral("ISOLatin1"), false},
        {"LanguageVersion", QStringLiteral("English"), false},
        {"FileVersion", QStringLiteral("1.0"), true},
        {"PCFileName", QStringLiteral("Scanner.ppd"), true},
        {"Manufacturer", QStringLiteral("Scanner Printer Manufacturer"), true},
        {"Product", QStringLiteral("(Scanner)"), true},
        {"ModelName", model, true},
        {"ShortNickName", model, true},
        {"NickName", model, true},
        {"APScannerOnly", QStringLiteral("True"), false},
        {"APScannerUUID", uuid, true},
        {"APPersistentIDString", uuid, true},
        {"APScannerModulePath", safePPDValue(modulePath), true},
        {"APICADriver", QStringLiteral("True"), false},
        {"APPrinterIconPath", safePPDValue(iconPath), true},
        {"cupsLanguages", QStringLiteral("en"), true},
    };
    QString text;
    for (const auto &line : lines) {
        text += QLatin1Char('*') + QLatin1String(line.keyword) + QStringLiteral(": ");
        text += line.quoted ? QLatin1Char('"') + line.value + QLatin1Char('"') : line.value;
        text += QLatin1Char('\n');
    }
    return text;
}

// Needs a UUID, a module path and an existing icon file. A missing model name is no obstacle: the
// three name lines are then written with empty values.
std::optional<QByteArray> TVKScannerPPDFetcher::createPPD() const {
    const QString icon = iconPath();
    // The icon is tested again because iconPath ends with the generic icon without checking that
    // it exists.
    if (deviceUUID_.isEmpty() || deviceModulePath_.isEmpty() || !QFileInfo(icon).isFile()) {
        TVKLog(LogLevel::Error, "[TVKScannerPPDFetcher] - Invalid scanner info. Cannot create PPD.");
        return std::nullopt;
    }
    TVKLog(LogLevel::Info, "[TVKScannerPPDFetcher] - Start creating PPD for scanner.");
    return PPDContent(device_ ? device_->modelName() : QString(), deviceUUID_, deviceModulePath_, icon).toUtf8();
}

void TVKScannerPPDFetcher::startFetchingWithCompletionBlock(CompletionBlock completionBlock) {
    // Once made, the text stays as it is for the life of this object; a model name that changes
    // later does not show in it.
    if (PPDData_) {
        if (completionBlock)
            completionBlock(QList<QByteArray>{*PPDData_});
        return;
    }
    completionBlock_ = std::move(completionBlock);
    PPDData_ = createPPD();
    TVKLog(LogLevel::Info, "[TVKScannerPPDFetcher] - Finish creating PPD for scanner.");
    // The block is moved out and the member cleared before the call, so the fetcher no longer
    // holds the block, or what it captured, once the answer is given. The explicit null is needed
    // because a moved-from std::function may still hold something.
    CompletionBlock block = std::move(completionBlock_);
    completionBlock_ = nullptr;
    // When createPPD refused, the empty optional is passed on here, so the caller still gets an
    // answer.
    answerWithPPD(block, PPDData_);
}

} // namespace pravon
