/*
 * Shows one package of the installation list as a row with icon, title, status, progress and a
 * mark for the finished state. setObjectValue binds the row to a representation, whose three
 * change signals all lead to updateValues, which reads the whole state anew. A change of the
 * installed state goes on to handleInstalledSuccessfullyValueChanged: a required package gets the
 * success text and indicator, another one a link to its file. A click on the link checks the file,
 * reports it if unreachable, and then passes it to the set handler or the desktop's file manager.
 */
#include "screens/software/TVKPackageInstallationCellView.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressBar.h"
#include "controls/TVKProgressIndicator.h"
#include "platform/desktop/DesktopURLOpener.h"

#include "ui_PackageInstallationCellView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <cerrno>
#include <unistd.h>

namespace pravon {

TVKPackageInstallationCellView::TVKPackageInstallationCellView(QWidget *parent) : QWidget(parent) {
    Ui::PackageInstallationCellView ui;
    ui.setupUi(this);
    iconView_ = ui.iconView;
    titleLabel_ = ui.titleLabel;
    statusLabel_ = ui.statusLabel;
    installedSuccessfullyTextField_ = ui.installedSuccessfullyTextField;
    showInFinderTextView_ = ui.showInFinderTextView;
    progressBar_ = ui.progressBar;
    progressIndicator_ = ui.progressIndicator;
    // Runs last, as it uses the widget pointers taken over from the ui object above.
    awakeFromNib();
}

TVKPackageInstallationCellView::~TVKPackageInstallationCellView() {
    if (objectValue_)
        disconnect(objectValue_, nullptr, this, nullptr);
}

void TVKPackageInstallationCellView::awakeFromNib() {
    setupFonts();
    showInFinderTextView_->hide();
    connect(showInFinderTextView_, &QLabel::linkActivated, this,
            &TVKPackageInstallationCellView::textViewClickedOnLink);
    installedSuccessfullyTextField_->hide();
    installedSuccessfullyTextField_->setText(localized(QStringLiteral("Installed successfully")));
    // The width is fixed from the size hint, so the font (setupFonts) and the text must both be
    // set before this line.
    installedSuccessfullyTextField_->setFixedWidth(installedSuccessfullyTextField_->sizeHint().width());
    progressIndicator_->setSelected(true);
    // Named only while it shows the check mark (handleInstalledSuccessfullyValueChanged).
    progressIndicator_->setAccessibleName(QString());
}

void TVKPackageInstallationCellView::textViewClickedOnLink() {
    if (!objectValue_)
        return;
    // The file existed when the link was put up, but may have been moved or deleted since, so it
    // is checked again at the click.
    const QUrl file = objectValue_->showInFinderLinkURL();
    if (const std::optional<Error> unreachable = reachabilityErrorOfFile(file))
        presentUnreachableFileAlert(*unreachable);
    // The link is followed either way, as any link is.
    if (showFile_)
        showFile_(file);
    else
        showFileInFileManager(file);
}

std::optional<Error> TVKPackageInstallationCellView::reachabilityErrorOfFile(const QUrl &file) {
    const QString path = file.toLocalFile();
    // A URL without a local path never reaches the system call and is reported as a missing file.
    int code = ENOENT;
    if (!path.isEmpty()) {
        // F_OK asks only whether the path can be reached, not whether it can be read. A deleted
        // file gives ENOENT, while a parent folder without search permission gives EACCES; the
        // code becomes the underlying error, which the alert shows as its reason.
        if (::access(QFile::encodeName(path).constData(), F_OK) == 0)
            return std::nullopt;
        code = errno;
    }
    return Error::make(POSIXError::domain(), code,
                       localized(QStringLiteral("The file \u201C%1\u201D cannot be reached."))
                           .arg(QFileInfo(path).fileName()),
                       POSIXError::withSystemDescription(code));
}

void TVKPackageInstallationCellView::presentUnreachableFileAlert(const Error &error) {
    QWidget *sheetWindow = window();
    // Further clicks while an alert is held do not stack a second one on the window.
    if (!sheetWindow || unreachableFileAlert_)
        return;
    const std::optional<Error> reason = error.underlyingError();
    unreachableFileAlert_ =
        presentAlert(sheetWindow, TVKAlertContent{error.localizedDescription(),
                                                  reason ? reason->localizedDescription() : QString(),
                                                  {localized(QStringLiteral("OK"))}});
}

void TVKPackageInstallationCellView::setupFonts() {
    const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
    titleLabel_->setFont(fonts.tableCellMainLabelFont());
    statusLabel_->setFont(fonts.contolTitleFont());
    installedSuccessfullyTextField_->setFont(fonts.tableCellMainLabelFont());
    // The palette is copied and only the text colour replaced, so the label keeps its other
    // colours.
    QPalette palette = statusLabel_->palette();
    palette.setColor(QPalette::WindowText,
                     TVKControlColorsCollection::sharedCollection().secondaryTextColor());
    statusLabel_->setPalette(palette);
}

void TVKPackageInstallationCellView::setObjectValue(TVKPackageInstallationRepresenation *representation) {
    // Rows can be bound again. Without this, the old representation would go on updating the row,
    // and binding the same one twice would double its connections.
    if (objectValue_)
        disconnect(objectValue_, nullptr, this, nullptr);
    objectValue_ = representation;
    // Empty means that nothing has been shown for this representation yet. It differs from both
    // true and false, so the first updateValues always runs the handler.
    installedSuccessfully_.reset();
    if (!representation)
        return;
    titleLabel_->setText(representation->title());
    const QImage icon = representation->icon();
    // A missing icon clears the pixmap as well as hiding the view, so a row bound again does not
    // keep the previous package's picture.
    iconView_->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
    iconView_->setVisible(!icon.isNull());
    connect(representation, &TVKPackageInstallationRepresenation::visualStateChanged, this,
            &TVKPackageInstallationCellView::updateValues);
    connect(representation, &TVKPackageInstallationRepresenation::progressChanged, this,
            &TVKPackageInstallationCellView::updateValues);
    connect(representation, &TVKPackageInstallationRepresenation::statusTitleChanged, this,
            &TVKPackageInstallationCellView::updateValues);
    updateValues();
}

void TVKPackageInstallationCellView::updateValues() {
    if (!objectValue_)
        return;
    progressBar_->setProgress(objectValue_->progress());
    progressBar_->setProgressIndeterminate(objectValue_->isProgressIndeterminate());
    progressBar_->setVisible(objectValue_->isProgressVisible());
    statusLabel_->setText(objectValue_->statusTitle());
    statusLabel_->setIndent(objectValue_->statusLabelPosition() == 0 ? 0 : 2);
    const bool installed = objectValue_->isInstalledSuccessfully();
    // The handler runs only on a change; progress signals arriving while the state stays the same
    // do not touch the mark or the link.
    if (installedSuccessfully_ != installed) {
        const std::optional<bool> old = installedSuccessfully_;
        installedSuccessfully_ = installed;
        handleInstalledSuccessfullyValueChanged(old, installed);
    }
}

void TVKPackageInstallationCellView::handleInstalledSuccessfullyValueChanged(std::optional<bool> oldValue,
                                                                             bool newValue) {
    const bool required = objectValue_ && objectValue_->isInstalationRequired();
    progressIndicator_->setAccessibleName(
        required && newValue ? localized(QStringLiteral("Installed successfully")) : QString());
    // True only for an installation that finishes while the row is bound: false to true takes this
    // branch and calls setState(2, true). A row bound to a package already installed comes with an
    // empty old value, fails this test and ends in setState(2, false) below.
    if (newValue && oldValue == false) {
        if (required) {
            installedSuccessfullyTextField_->show();
            progressIndicator_->setState(2, true);
        } else {
            presentShowInFinderLink();
        }
        return;
    }
    if (required) {
        // Also covers the way back: a required package that is not installed gets state 0 and
        // loses its success text.
        progressIndicator_->setState(newValue ? 2 : 0, false);
        installedSuccessfullyTextField_->setVisible(newValue);
    } else if (!newValue) {
        showInFinderTextView_->hide();
    } else {
        presentShowInFinderLink();
    }
}

void TVKPackageInstallationCellView::presentShowInFinderLink() {
    if (!objectValue_)
        return;
    const QUrl file = objectValue_->showInFinderLinkURL();
    // No link is offered for a file that is not on disk.
    if (file.isEmpty() || !QFileInfo::exists(file.toLocalFile()))
        return;
    // Encoding leaves an ampersand in a file name as it is, so the URL is HTML-escaped too:
    // a&b.deb becomes a&amp;b.deb inside the attribute. Both texts go in through one arg call,
    // which fills them in a single pass, so percent escapes in the URL are not taken for place
    // markers.
    showInFinderTextView_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                       .arg(file.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                            localized(QStringLiteral("Show in Files")).toHtmlEscaped()));
    showInFinderTextView_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    showInFinderTextView_->show();
}

void TVKPackageInstallationCellView::showFileInFileManager(const QUrl &file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // The file manager's answer is waited for on the event loop (up to 5 s when it hangs); without
    // one, the desktop's opener shows the folder.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    // The watcher has no parent and is its own connection context, so the answer is handled even
    // if the row is gone by then; it must therefore delete itself when done.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher *done) {
                         done->deleteLater();
                         if (done->isError())
                             DesktopURLOpener::open(folder, nullptr);
                     });
}

} // namespace pravon
