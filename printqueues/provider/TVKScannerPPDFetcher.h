// Makes the PPD of a scanner-only queue from a fixed template of eighteen keyword lines: the
// device's model name, the scanner's UUID and module path, and the path of an icon (the icon of
// the model in the scanner module's folder under the scan-modules folder, else one written from
// the scanner's own icon into the user's temporary folder, else the generic scanner icon among
// the program's resources). Every value written is made safe first: line
// breaks and other control characters become blanks and double quotes become single ones, so a
// name from the network can add no keyword line; the icon file's name has its path separators
// replaced, so it lies directly in the temporary folder. Answers each start at once (a
// one-element list, or none when the scanner information is incomplete) and drops its block.
//
// Threads: the main thread. Owns the PPD data once made.
#pragma once

#include "printqueues/fetchers/ITVKPPDsFetcher.h"

#include <QImage>

#include <QString>
#include <memory>

namespace pravon {

class ITVKPrinter;
class TVKICDeviceInfo;

class TVKScannerPPDFetcher : public ITVKPPDsFetcher {
public:
    // The generic scanner icon among the program's resources ("images/GenericScanner.png").
    static QString genericScannerIconPath();

    // The scanner's UUID, module path and icon from the scanner information (none: no scanner).
    TVKScannerPPDFetcher(std::shared_ptr<ITVKPrinter> device, const std::shared_ptr<TVKICDeviceInfo> &scannerInfo);
    TVKScannerPPDFetcher(std::shared_ptr<ITVKPrinter> device, QString deviceUUID, QString deviceModulePath,
                         QImage deviceIcon);

    void startFetchingWithCompletionBlock(CompletionBlock completionBlock) override;
    void cancel() override { completionBlock_ = nullptr; }

    // The template filled in (every value made safe); the text always has eighteen lines.
    static QString PPDContent(const QString &modelName, const QString &deviceUUID, const QString &modulePath,
                              const QString &iconPath);
    // A value as it may stand inside a quoted PPD value.
    static QString safePPDValue(const QString &value);
    // The icon path as chosen for the model (writing the icon file when it comes from the image).
    QString iconPath() const;

    // The module's icon of a model: "<modules folder>/<module>/resources/Device Icons/<model>.png";
    // empty for a module name that is no plain folder name (empty, ".", "..", or with a "/").
    static QString moduleIconPath(const QString &modulesFolder, const QString &module, const QString &modelName);

private:
    std::optional<QByteArray> createPPD() const;

    std::shared_ptr<ITVKPrinter> device_;
    QString deviceUUID_;
    QString deviceModulePath_;
    QImage deviceIcon_;
    std::optional<QByteArray> PPDData_;
    CompletionBlock completionBlock_;
};

} // namespace pravon
