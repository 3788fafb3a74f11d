/*
 * Keeps a credentials dialog and its model in step: typed text flows into the model, and the
 * model's answers set the OK button, the check box and the way the password is shown. The
 * constructor builds the widgets, connects their signals and only then loads the starting values,
 * so the loading already runs through the same handlers as typing. Button clicks and the dialog's
 * own accept and reject meet in onOK and onCancel, which pass the event to the delegate and leave
 * the window open. The static makers differ only in the model preset and the object carried along.
 */
#include "screens/setup/TVKUserCredentialsSheetController.h"

#include "ui_UserCredentialsSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>

namespace pravon {

// The sheet's window: OK (Return) and Cancel (Escape, the window's close button) reach the
// controller, which only tells its delegate; the window never ends itself.
class TVKUserCredentialsSheetController::Window : public QDialog {
public:
    explicit Window(TVKUserCredentialsSheetController *controller) : controller_(controller) {
        // The owner ends the sheet; the sheet registry must not end it on a dialog result.
        setProperty("tvkSheetOwnResult", true);
    }
    // QDialog::accept is not called, so the dialog neither hides nor reports a result by itself.
    void accept() override {
        if (controller_)
            controller_->onOK();
    }
    // QDialog turns Escape and a close request into this call. As the dialog is still visible
    // afterwards unless the delegate ended it, QDialog then ignores the close event.
    void reject() override {
        if (controller_)
            controller_->onCancel();
    }
    QPointer<QWidget> initialFocus;
    // Not owned; the controller sets it to null before deleting the window, hence the checks
    // above.
    TVKUserCredentialsSheetController *controller_;

protected:
    // The base class goes first, so the focus set here is the one that stays. It runs again when
    // the sheet is shown again.
    void showEvent(QShowEvent *event) override {
        QDialog::showEvent(event);
        if (initialFocus)
            initialFocus->setFocus(Qt::OtherFocusReason);
    }
};

TVKUserCredentialsSheetController::TVKUserCredentialsSheetController(TVKUserCredentialsSheetModel model,
                                                                     std::any representedObject)
    : model_(std::move(model)), representedObject_(std::move(representedObject)) {
    // Made without a parent, so no other widget deletes it; the destructor does.
    window_ = new Window(this);
    // The Ui object only holds pointers and ends with the constructor. The widgets live on as the
    // window's children, so those needed later are copied into members, which are valid only while
    // the window exists.
    Ui::UserCredentialsSheet ui;
    ui.setupUi(window_);
    iconImageView_ = ui.iconImageView;
    informativeTextLabel_ = ui.informativeTextLabel;
    loginTextField_ = ui.loginTextField;
    passwordTextField_ = ui.passwordTextField;
    showPasswordButton_ = ui.showPasswordButton;
    OKButton_ = ui.OKButton;
    cancelButton_ = ui.cancelButton;
    sheetHeightControllingSpacer_ = ui.sheetHeightControllingSpacer;

    informativeTextLabel_->setText(model_.informativeText());
    ui.loginLabel->setText(model_.loginLabelTitle());
    ui.passwordLabel->setText(TVKUserCredentialsSheetModel::passwordLabelTitle());
    showPasswordButton_->setText(TVKUserCredentialsSheetModel::showPasswordButtonTitle());
    OKButton_->setText(model_.OKButtonTitle());
    cancelButton_->setText(model_.cancelButtonTitle());
    loginTextField_->setAccessibleName(model_.loginLabelTitle());
    passwordTextField_->setAccessibleName(TVKUserCredentialsSheetModel::passwordLabelTitle());

    // Also runs when code changes the text, so setLogin needs no button update of its own.
    connect(loginTextField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        model_.setLogin(text);
        OKButton_->setEnabled(model_.canSubmit());
    });
    connect(passwordTextField_, &QLineEdit::textChanged, this,
            [this](const QString &text) { model_.setPassword(text); });
    connect(showPasswordButton_, &QCheckBox::toggled, this,
            &TVKUserCredentialsSheetController::setPasswordVisible);
    connect(OKButton_, &QPushButton::clicked, this, &TVKUserCredentialsSheetController::onOK);
    connect(cancelButton_, &QPushButton::clicked, this, &TVKUserCredentialsSheetController::onCancel);
    awakeFromNib();
}

// If the window is already gone, its fields are too, so nothing here touches them. Otherwise the
// signal connections still work at this point: clearing the field also hands the empty text to the
// model.
TVKUserCredentialsSheetController::~TVKUserCredentialsSheetController() {
    if (window_) {
        window_->controller_ = nullptr;
        // The typed password goes with the sheet.
        passwordTextField_->clear();
        delete window_.data();
    }
}

std::unique_ptr<TVKUserCredentialsSheetController>
TVKUserCredentialsSheetController::controllerForPrintQueuesManaging(const QString &login,
                                                                    const QString &password,
                                                                    bool administrator) {
    return std::make_unique<TVKUserCredentialsSheetController>(
        TVKUserCredentialsSheetModel::forPrintQueuesManaging(login, password, administrator,
                                                             QGuiApplication::applicationDisplayName()),
        std::any());
}

// The challenge is moved into the sheet unopened; the owner gets it back through
// representedObject().
std::unique_ptr<TVKUserCredentialsSheetController>
TVKUserCredentialsSheetController::controllerForVeskAuthentication(const QString &login, std::any challenge,
                                                                   const QString &actionName) {
    return std::make_unique<TVKUserCredentialsSheetController>(
        TVKUserCredentialsSheetModel::forVeskAuthentication(login, actionName), std::move(challenge));
}

std::unique_ptr<TVKUserCredentialsSheetController>
TVKUserCredentialsSheetController::controllerForNimboAuthentication(const QString &login,
                                                                    const QString &localizedDescription,
                                                                    std::any challenge) {
    return std::make_unique<TVKUserCredentialsSheetController>(
        TVKUserCredentialsSheetModel::forNimboAuthentication(login, localizedDescription),
        std::move(challenge));
}

void TVKUserCredentialsSheetController::awakeFromNib() {
    // Comes before the reads below, so that whatever it changes in the model reaches the widgets.
    model_.windowDidLoad();
    loginTextField_->setText(model_.login());
    passwordTextField_->setText(model_.password());
    // Needed besides the login handler: setting an empty login on an empty field emits no
    // textChanged, and the button would keep its state from the interface file.
    OKButton_->setEnabled(model_.canSubmit());
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        iconImageView_->setPixmap(icon.pixmap(64, 64));
    showPasswordButton_->setVisible(model_.canPasswordBeVisible());
    if (!model_.canPasswordBeVisible()) {
        sheetHeightControllingSpacer_->changeSize(0, HiddenShowPasswordSpacing, QSizePolicy::Minimum,
                                                  QSizePolicy::Fixed);
        // A spacer already in a layout takes its new size only after the layout is invalidated.
        window_->layout()->invalidate();
    }
    // Hands the model its own value to bring the echo mode and the check box in line with it.
    setPasswordVisible(model_.isPasswordVisible());
    window_->initialFocus = model_.focusOnLogin() ? loginTextField_ : passwordTextField_;
    // As tall as the explanation needs at the sheet's width.
    window_->resize(window_->width(), window_->heightForWidth(window_->width()));
}

QDialog *TVKUserCredentialsSheetController::window() const {
    return window_;
}

QWidget *TVKUserCredentialsSheetController::initialFirstResponder() const {
    return window_ ? window_->initialFocus.data() : nullptr;
}

// Reads the spacer's size hint: 20 when the check box is hidden, otherwise the height from the
// interface file.
int TVKUserCredentialsSheetController::sheetHeightControllingSpacing() const {
    return sheetHeightControllingSpacer_ ? sheetHeightControllingSpacer_->sizeHint().height() : 0;
}

void TVKUserCredentialsSheetController::setLogin(const QString &login) {
    model_.setLogin(login);
    // Setting equal text again would move the cursor to the end and drop the selection. A real
    // change runs the textChanged handler, which stores the same text once more and stops there.
    if (loginTextField_->text() != login)
        loginTextField_->setText(login);
}

void TVKUserCredentialsSheetController::setPassword(const QString &password) {
    model_.setPassword(password);
    if (passwordTextField_->text() != password)
        passwordTextField_->setText(password);
}

// The model's answer decides, not the argument. If true is asked for and the model stays at false,
// the echo mode stays Password and a ticked box is unticked; its toggled signal calls this method
// with false, box and model then agree, and the recursion ends.
void TVKUserCredentialsSheetController::setPasswordVisible(bool visible) {
    model_.setPasswordVisible(visible);
    passwordTextField_->setEchoMode(model_.isPasswordVisible() ? QLineEdit::Normal : QLineEdit::Password);
    if (showPasswordButton_->isChecked() != model_.isPasswordVisible())
        showPasswordButton_->setChecked(model_.isPasswordVisible());
}

void TVKUserCredentialsSheetController::onOK() {
    // Return in a field reaches here with the button off, too.
    if (!model_.canSubmit())
        return;
    if (delegate_)
        delegate_->userCredentialsSheetControllerDidEnterCredentials(this);
}

// Has no canSubmit check, so the sheet can be cancelled with any entries.
void TVKUserCredentialsSheetController::onCancel() {
    if (delegate_)
        delegate_->userCredentialsSheetControllerDidCancel(this);
}

} // namespace pravon
