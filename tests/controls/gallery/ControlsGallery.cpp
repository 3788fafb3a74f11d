// A test program, not part of Pravon: one window that shows every control of the kit in its
// states, for the window test's screenshot on a virtual display; with "--lists" the list controls
// instead. It runs until it is ended.
#include "controls/TVKCellImages.h"
#include "controls/TVKDisplayPopoverButtonCell.h"
#include "controls/TVKFlatButtonCell.h"
#include "controls/TVKLightFlatButtonCell.h"
#include "controls/TVKMouseHoverBorderlessButton.h"
#include "controls/TVKMouseHoverFlatCellButton.h"
#include "controls/TVKMouseHoverFlatCellCheckbox.h"
#include "controls/TVKMouseHoverFlatCellSecondaryButton.h"
#include "controls/TVKMouseHoverLinkButton.h"
#include "controls/TVKMouseHoverMatrix.h"
#include "controls/TVKMouseHoverSearchField.h"
#include "controls/TVKMouseHoverSegmentControl.h"
#include "controls/TVKNotHighlightedButtonCell.h"
#include "controls/TVKPopoverBackgroundView.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKQZStyleRadioButton.h"
#include "controls/TVKQZStyleTextField.h"
#include "controls/TVKRoundButtonCell.h"
#include "controls/TVKSecureTextField.h"
#include "tests/controls/gallery/GalleryLists.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

using namespace pravon;

namespace {

// The label has no parent yet; adding it to the grid hands it to the window. The font is changed
// in a copy, so it has to be set again to take effect.
QLabel *heading(const QString &text) {
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Returns the button in its own type, so a caller can create, title and place it in one
// expression, or keep the pointer and call setChecked() or other methods of that class without a
// cast. The title doubles as the accessible name, by which a tool can find the control.
template <typename Button>
Button *titled(Button *button, const QString &title) {
    button->setText(title);
    button->setAccessibleName(title);
    return button;
}

} // namespace

// Picks one of two screens from the first argument, then fills a single grid from top to bottom
// and enters the event loop. The controls are put into their states by direct calls and no signals
// are connected, so what is shown depends on this setup alone until someone uses the window.
int main(int argc, char **argv) {
    // Has to exist before the first widget is created. It also removes the options Qt itself
    // understands from argc and argv, so argv[1] below is the first argument left after those.
    QApplication app(argc, argv);
    // "--lists": the second screen (menus, the Wi-Fi chooser, the device row) as its own program.
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--lists")) {
        // The two screens carry different application names, so that they can be told apart when
        // both run.
        QApplication::setApplicationName(QStringLiteral("ControlsGalleryLists"));
        return runListsGallery(app);
    }
    QApplication::setApplicationName(QStringLiteral("ControlsGallery"));

    // Lives on the stack after app, so it is destroyed before the application object, and the
    // controls in its grid go with it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Control kit gallery"));
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::white);
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    // Being built on the window, the layout reparents each widget added to it. That is why the
    // controls below are created without a parent and never deleted here.
    auto *grid = new QGridLayout(&window);
    grid->setHorizontalSpacing(16);
    // The next free grid row. The last widget of a row is added with row++ and those before it
    // with plain row: the heading takes row 0, "Continue", "Back" and "Skip" go into row 1, and
    // "Disabled" fills column 3 there and moves on to row 2. A control added after the row++ lands
    // one row lower.
    int row = 0;

    grid->addWidget(heading(QStringLiteral("Buttons")), row++, 0, 1, 4);
    grid->addWidget(titled(new TVKMouseHoverFlatCellButton, QStringLiteral("Continue")), row, 0);
    auto grey = std::make_unique<TVKFlatButtonCell>();
    // The kind is set before the cell is moved into the button, because grey is empty after the
    // move.
    grey->setCom_qz_tarvik_buttonKind(1);
    grid->addWidget(titled(new TVKMouseHoverFlatCellButton(std::move(grey)), QStringLiteral("Back")), row, 1);
    grid->addWidget(titled(new TVKMouseHoverFlatCellButton(std::make_unique<TVKLightFlatButtonCell>()),
                           QStringLiteral("Skip")), row, 2);
    auto *disabled = titled(new TVKMouseHoverFlatCellSecondaryButton, QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    grid->addWidget(disabled, row++, 3);
    auto *link = new TVKMouseHoverLinkButton;
    // The link and the borderless button get their text through setTitle(), so titled(), which
    // calls setText(), is not used for them.
    link->setTitle(QStringLiteral("Privacy statement"));
    grid->addWidget(link, row, 0);
    auto *borderless = new TVKMouseHoverBorderlessButton;
    borderless->setTitle(QStringLiteral("More options"));
    grid->addWidget(borderless, row, 1);
    auto *popover = titled(new TVKMouseHoverFlatCellButton(std::make_unique<TVKDisplayPopoverButtonCell>()),
                           QStringLiteral("Home network"));
    grid->addWidget(popover, row, 2);
    // Three small items share one grid cell through this holder, as the grid is laid out in four
    // columns.
    auto *small = new QWidget;
    auto *smallRow = new QHBoxLayout(small);
    // Without margins the items line up with the neighbouring controls instead of being inset; the
    // radio button row does the same.
    smallRow->setContentsMargins(0, 0, 0, 0);
    smallRow->addWidget(titled(new TVKMouseHoverFlatCellButton(std::make_unique<TVKRoundButtonCell>()), QStringLiteral("?")));
    auto image = std::make_unique<TVKNotHighlightedButtonCell>();
    image->setImage(TVKCellImages::imageNamed(QStringLiteral("SearchLight"), QSize(28, 28)), false);
    auto *imageButton = new TVKMouseHoverFlatCellButton(std::move(image));
    // This button is given an image and no text, so the accessible name is set by hand.
    imageButton->setAccessibleName(QStringLiteral("Search"));
    smallRow->addWidget(imageButton);
    auto *background = new TVKPopoverBackgroundView;
    background->setFixedSize(60, 30);
    smallRow->addWidget(background);
    grid->addWidget(small, row++, 3);
    auto *segments = new TVKMouseHoverSegmentControl;
    segments->setLabels({QStringLiteral("Print"), QStringLiteral("Scan"), QStringLiteral("Fax")});
    segments->setSelectedSegment(1);
    segments->setAccessibleName(QStringLiteral("Test"));
    grid->addWidget(segments, row++, 0, 1, 2);

    grid->addWidget(heading(QStringLiteral("Check boxes and radio buttons")), row++, 0, 1, 4);
    auto *checked = titled(new TVKMouseHoverFlatCellCheckbox, QStringLiteral("I accept the agreements"));
    checked->setChecked(true);
    grid->addWidget(checked, row, 0, 1, 2);
    grid->addWidget(titled(new TVKMouseHoverFlatCellCheckbox, QStringLiteral("Send usage data")), row, 2);
    auto *checkOff = titled(new TVKMouseHoverFlatCellCheckbox, QStringLiteral("Unavailable"));
    // Checked and disabled at once, a combination the two boxes before it do not show.
    checkOff->setChecked(true);
    checkOff->setEnabled(false);
    grid->addWidget(checkOff, row++, 3);
    auto *radios = new QWidget;
    auto *radioRow = new QHBoxLayout(radios);
    radioRow->setContentsMargins(0, 0, 0, 0);
    auto *wifi = titled(new TVKQZStyleRadioButton, QStringLiteral("Wi-Fi"));
    wifi->setChecked(true);
    radioRow->addWidget(wifi);
    radioRow->addWidget(titled(new TVKQZStyleRadioButton, QStringLiteral("Ethernet")));
    auto *invalid = titled(new TVKQZStyleRadioButton, QStringLiteral("USB (invalid)"));
    // The invalid look is switched on directly; no check of a value is involved.
    invalid->com_qz_kyto_setHighlightedForInvalidValue(true);
    radioRow->addWidget(invalid);
    auto *radioOff = titled(new TVKQZStyleRadioButton, QStringLiteral("Disabled"));
    radioOff->setEnabled(false);
    radioRow->addWidget(radioOff);
    grid->addWidget(radios, row++, 0, 1, 4);
    auto *matrix = new TVKMouseHoverMatrix;
    // addCell() returns the new cell, so the first one can be checked in the same statement while
    // the second stays unchecked.
    matrix->addCell(QStringLiteral("Connect over Wi-Fi"), 0, 0)->setChecked(true);
    matrix->addCell(QStringLiteral("Connect over USB"), 0, 1);
    grid->addWidget(matrix, row++, 0, 1, 2);

    grid->addWidget(heading(QStringLiteral("Fields")), row++, 0, 1, 4);
    auto *name = new TVKQZStyleTextField;
    // No text is set, so the placeholder is what the field has to show.
    name->setPlaceholderText(QStringLiteral("Printer name"));
    name->setAccessibleName(QStringLiteral("Printer name"));
    grid->addWidget(name, row, 0);
    auto *badAddress = new TVKQZStyleTextField;
    // 300 is above 255, the highest value of an IPv4 part, so the text suits the invalid look,
    // which the call below sets regardless of the text.
    badAddress->setText(QStringLiteral("300.1.2.3"));
    badAddress->setAccessibleName(QStringLiteral("Address"));
    badAddress->com_qz_kyto_setHighlightedForInvalidValue(true);
    grid->addWidget(badAddress, row, 1);
    auto *fixed = new TVKQZStyleTextField;
    fixed->setText(QStringLiteral("Read only"));
    fixed->setEnabled(false);
    grid->addWidget(fixed, row, 2);
    auto *password = new TVKSecureTextField;
    password->setText(QStringLiteral("secret"));
    password->setAccessibleName(QStringLiteral("Password"));
    grid->addWidget(password, row++, 3);
    auto *search = new TVKMouseHoverSearchField;
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setAccessibleName(QStringLiteral("Search"));
    grid->addWidget(search, row++, 0, 1, 2);

    grid->addWidget(heading(QStringLiteral("Pop-up buttons")), row++, 0, 1, 4);
    auto *country = new TVKQZStylePopUpButton;
    country->addItems({QStringLiteral("France"), QStringLiteral("Germany"), QStringLiteral("Italy")});
    // Index -1 selects none of the three countries, which leaves the button to its null
    // placeholder; the language button beside it has a selected entry.
    country->setCurrentIndex(-1);
    country->setNullPlaceholder(QStringLiteral("Select Country..."));
    country->setAccessibleName(QStringLiteral("Country"));
    grid->addWidget(country, row, 0);
    auto *language = new TVKQZStylePopUpButton;
    language->addItems({QStringLiteral("Deutsch"), QStringLiteral("English")});
    language->setCurrentIndex(1);
    language->setAccessibleName(QStringLiteral("Language"));
    grid->addWidget(language, row, 1);
    auto *wrong = new TVKQZStylePopUpButton;
    wrong->addItems({QStringLiteral("Invalid value")});
    wrong->com_qz_kyto_setHighlightedForInvalidValue(true);
    grid->addWidget(wrong, row, 2);
    auto *off = new TVKQZStylePopUpButton;
    off->addItems({QStringLiteral("Disabled")});
    off->setEnabled(false);
    grid->addWidget(off, row++, 3);

    // After the last row++ this is row 13, which is empty. As the one row with a stretch factor it
    // takes the spare height, so the controls stay together at the top instead of spreading over
    // the window.
    grid->setRowStretch(row, 1);
    window.resize(900, 600);
    window.show();
    // Blocks until the application quits, which keeps the window on the stack alive meanwhile.
    return QApplication::exec();
}
