// One row of the installation list: the component's icon and title, the progress bar, the
// status line and, at the end, the check mark with "Installed successfully" or (download-only)
// a "Show in Files" link to the downloaded package. It follows its row model's values through
// their change signals. The check mark is animated only when the row changes to finished while
// shown; a row that is already finished when it gets its model shows it at once. Following the
// link when the file is no longer there shows an alert with the reason as a sheet on the row's
// window (and still hands the link on).
//
// Main thread only; owns its widgets; the row model must outlive it (the installation view
// holds both).
#pragma once

#include "controls/TVKProgressBar.h"
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "platform/foundation/Error.h"
#include "screens/software/model/TVKPackageInstallationRepresenation.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace pravon {

class TVKPackageInstallationCellView : public QWidget {
    Q_OBJECT
public:
    using ShowFileFunction = std::function<void(const QUrl &file)>;

    explicit TVKPackageInstallationCellView(QWidget *parent = nullptr);
    ~TVKPackageInstallationCellView() override;

    TVKPackageInstallationRepresenation *objectValue() const { return objectValue_; }
    void setObjectValue(TVKPackageInstallationRepresenation *representation);
    // How "Show in Files" shows the file (the file manager over D-Bus, else its folder with the
    // desktop's opener, by default).
    void setShowFileFunction(ShowFileFunction function) { showFile_ = std::move(function); }

    TVKProgressBar *progressBar() const { return progressBar_; }
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    QLabel *statusLabel() const { return statusLabel_; }
    QLabel *titleLabel() const { return titleLabel_; }
    QLabel *installedSuccessfullyTextField() const { return installedSuccessfullyTextField_; }
    QLabel *showInFinderTextView() const { return showInFinderTextView_; }
    // The alert about an unreachable linked file while it shows.
    TVKAlert *unreachableFileAlert() const { return unreachableFileAlert_; }

    // Shows the file in the file manager: org.freedesktop.FileManager1.ShowItems on the session
    // bus, else the file's folder with the desktop's default handler.
    static void showFileInFileManager(const QUrl &file);
    // The error of a file that cannot be reached (nullopt when it can).
    static std::optional<Error> reachabilityErrorOfFile(const QUrl &file);

private:
    void awakeFromNib();
    void setupFonts();
    void updateValues();
    void handleInstalledSuccessfullyValueChanged(std::optional<bool> oldValue, bool newValue);
    void presentShowInFinderLink();
    void textViewClickedOnLink();
    void presentUnreachableFileAlert(const Error &error);

    QPointer<TVKPackageInstallationRepresenation> objectValue_;
    std::optional<bool> installedSuccessfully_;
    ShowFileFunction showFile_;
    QPointer<QLabel> iconView_, titleLabel_, statusLabel_, installedSuccessfullyTextField_,
        showInFinderTextView_;
    QPointer<TVKProgressBar> progressBar_;
    QPointer<TVKProgressIndicator> progressIndicator_;
    QPointer<TVKAlert> unreachableFileAlert_;
};

} // namespace pravon
