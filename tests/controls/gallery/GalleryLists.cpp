/*
 * Fills one window with list and menu controls fed by invented data, then hands control to the
 * event loop. Device tiles are drawn in two ways that must look alike: as GalleryTile widgets and
 * as pictures painted by GalleryTileDrawer, so a change of size or colour in one has to be
 * repeated in the other. The delegates, the controllers and the popover are locals of
 * runListsGallery, which stays inside exec() while they are in use. The popover and the menu
 * window are filled before that and shown later from a timer.
 */
#include "tests/controls/gallery/GalleryLists.h"

#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKCollectionViewControllerDelegate.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKDeviceTileObject.h"
#include "controls/TVKMenuItemSeparatorView.h"
#include "controls/TVKMenuItemView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMenuWindowController.h"
#include "controls/TVKMoreInfoView.h"
#include "controls/TVKPopover.h"
#include "controls/TVKWiFiNetworkMenuPopoverController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

using namespace pravon;

namespace {

// Answers every query from values fixed at construction, so the chooser shows the same rows on
// each run.
class GalleryNetwork : public ITVKWirelessNetwork {
public:
    GalleryNetwork(QString name, double signal, bool known, bool encrypted)
        : name_(std::move(name)), signal_(signal), known_(known), encrypted_(encrypted) {}
    QString networkName() const override { return name_; }
    double signalStrength() const override { return signal_; }
    bool isSecurityModelDefined() const override { return known_; }
    bool isEncrypted() const override { return encrypted_; }

private:
    QString name_;
    double signal_;
    bool known_, encrypted_;
};

// A device tile: the device's name under a grey picture, blue while selected.
class GalleryTile : public TVKCollectionViewItem {
public:
    // Builds the widget tree first and styles it last: restyle() needs both view() and name_, so
    // it may run only after setView() and the creation of the label.
    explicit GalleryTile(const TVKCollectionWrapperPtr &device) {
        auto *view = new QWidget;
        // A plain child QWidget paints no background of its own without this, and the selection
        // colour set in restyle() would stay invisible.
        view->setAutoFillBackground(true);
        view->setBackgroundRole(QPalette::Window); // not the row's own (Base)
        auto *layout = new QVBoxLayout(view);
        auto *picture = new QLabel;
        picture->setFixedSize(120, 90);
        picture->setStyleSheet(QStringLiteral("background: #d0d0d0; border-radius: 6px;"));
        layout->addWidget(picture, 0, Qt::AlignHCenter);
        name_ = new QLabel;
        // QLabel guesses the format by default; plain text keeps a device name that holds markup
        // characters as it is written.
        name_->setTextFormat(Qt::PlainText);
        name_->setText(device->valueForKey(QStringLiteral("printerDescription")).toString());
        layout->addWidget(name_, 0, Qt::AlignHCenter);
        setView(view);
        setRepresentedObject(device);
        restyle();
        // With the tile itself as context object, the connection ends together with the tile.
        QObject::connect(this, &TVKCollectionViewItem::selectedChanged, this, [this] { restyle(); });
    }

private:
    // Derives both colours from isSelected() at the moment of the call and keeps no state, so it
    // can run any number of times. The other palette roles are kept, because it starts from the
    // view's current palette.
    void restyle() {
        QPalette pal = view()->palette();
        pal.setColor(QPalette::Window, isSelected() ? QColor(0, 150, 214) : QColor(Qt::white));
        pal.setColor(QPalette::WindowText, isSelected() ? QColor(Qt::white) : QColor(Qt::black));
        view()->setPalette(pal);
        name_->setPalette(pal);
    }
    QLabel *name_ = nullptr;
};

// The plain tiles of the row (neither selected nor under the mouse), drawn as GalleryTile shows
// them: the picture's grey box, the device's text (plain) centred below it.
struct GalleryTileDrawer : QStyledItemDelegate {
    // Paints from back to front: white ground, grey box, then the text. The name comes from the
    // model's display role, whereas GalleryTile asks the device for its printerDescription.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        painter->fillRect(option.rect, Qt::white);
        // Centres a box 120 wide by starting 60 left of the middle. In a tile 200 wide starting at
        // x = 0 the centre is 99, so the box covers 39 to 158.
        const QRect picture(option.rect.center().x() - 60, option.rect.top() + 11, 120, 90);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xd0, 0xd0, 0xd0));
        painter->drawRoundedRect(picture, 6, 6);
        // The box was drawn without a pen to avoid an outline; drawText needs one again.
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        // Takes the space below the box, 11 pixels in from either side. For a tile with top 0 and
        // height 160 the box ends at 100, so the text starts at 106 and is 53 high, ending at 158.
        const QRect text(option.rect.left() + 11, picture.bottom() + 6, option.rect.width() - 22,
                         option.rect.bottom() - picture.bottom() - 6);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    }
};

struct GalleryRowDelegate : TVKCollectionViewControllerDelegate {
    // Makes a new tile for each request and keeps no pointer to it.
    TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *,
                                                                     const TVKCollectionWrapperPtr &object) override {
        return new GalleryTile(object);
    }
};

} // namespace

int runListsGallery(QApplication &app) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Control kit gallery: lists"));
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::white);
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);

    layout->addWidget(new QLabel(QStringLiteral("Devices")));
    // Declared before the row, so it is destroyed after it and the row's pointer to it stays
    // valid.
    GalleryRowDelegate rowDelegate;
    TVKCollectionViewController row;
    row.setDelegate(&rowDelegate);
    GalleryTileDrawer tileDrawer; // the selected tile (and one under the mouse) is a GalleryTile
    row.setItemDelegate(&tileDrawer);
    // Set before the devices are added. Their names below are not in alphabetical order, so the
    // effect of sorting can be seen.
    row.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
    // One adapter per device, as a selection screen makes them.
    QList<std::shared_ptr<QObject>> devices;
    for (const char *name : {"Office Laser 4000", "Home Inkjet 220", "Photo Studio 10", "Scanner Flat 5",
                             "Workgroup MFP 900", "Label Writer 2"}) {
        auto device = std::make_shared<TVKDeviceTileObject>();
        device->setHumanReadableName(QString::fromLatin1(name));
        device->setCanPrint(true);
        devices << device;
    }
    row.addObjects(devices, false);
    // Has to follow addObjects(), as an empty row has nothing to select.
    row.applyInitialSelection(1);
    row.view()->setFixedHeight(160);
    layout->addWidget(row.view());

    auto *more = new TVKMoreInfoView;
    more->setFormat(QStringLiteral("<b>Note:</b> the printer must be switched on."));
    more->setFixedHeight(40);
    layout->addWidget(more);

    auto *fields = new QHBoxLayout;
    auto *networkButton = new QPushButton(QStringLiteral("Home network"));
    fields->addWidget(networkButton, 0, Qt::AlignTop);
    // Keeps the two widgets apart, since the popover and the menu window open below them at the
    // same time.
    fields->addSpacing(320);
    auto *search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Search by name or address"));
    search->setFixedWidth(260);
    fields->addWidget(search, 0, Qt::AlignTop);
    fields->addStretch();
    layout->addLayout(fields);
    layout->addStretch();
    window.move(20, 20);
    // Room for about three tiles while six devices are added, so they do not all fit side by side.
    window.resize(3 * TVKCollectionView::TileWidth + 40, 560);
    window.show();

    // The Wi-Fi chooser below the network button, with one row highlighted as by the arrow keys.
    TVKPopover popover;
    auto *chooser = new TVKWiFiNetworkMenuPopoverController(&popover);
    const QList<TVKChooserNetworkPtr> networks{
        std::make_shared<GalleryNetwork>(QStringLiteral("Home network"), 0.9, true, true),
        std::make_shared<GalleryNetwork>(QStringLiteral("Cafe guests"), 0.55, true, false),
        std::make_shared<GalleryNetwork>(QStringLiteral("Office"), 0.3, true, true),
        std::make_shared<GalleryNetwork>(QStringLiteral("Unknown security"), 0.1, false, false)};
    chooser->displayNetworks(networks);
    chooser->selectNetwork(networks.first());
    // The highlight is put on another item than the selected first network, so both states show at
    // once.
    chooser->menuView()->setHighlightedItemIndex(3);

    // The menu window below the search field.
    auto *menu = TVKMenuView::menuView();
    TVKMenuWindowController menuWindow(menu);
    TVKMenuItemList suggestions;
    for (const char *text : {"Office Laser 4000", "Office Laser 4000 (USB)"}) {
        auto item = TVKMenuItemView::itemView();
        item->setText(QString::fromLatin1(text));
        suggestions << item;
    }
    suggestions << TVKMenuItemSeparatorView::separatorWithHeight(10, TVKWiFiNetworkMenuPopoverController::separatorColor());
    auto searchNetwork = TVKMenuItemView::itemView();
    searchNetwork->setText(QStringLiteral("Search the network for \"Office\""));
    suggestions << searchNetwork;
    menu->setViewItems(suggestions);
    // Indexes count from 0 in the list just set, so this is "Office Laser 4000"; the separator
    // takes index 2 and the network search index 3.
    menu->setHighlightedItemIndex(0);

    // Placed once the main window has its place on the screen.
    QTimer::singleShot(300, &window, [&] {
        popover.showRelativeToRect(networkButton->rect(), networkButton, Qt::BottomEdge);
        QWidget *menuWin = menuWindow.window(&window);
        menuWin->resize(search->width(), menuWin->sizeHint().height());
        // The point (0, height) is the first one under the field's lower left corner. It is turned
        // into screen coordinates because the menu is a window of its own.
        menuWin->move(search->mapToGlobal(QPoint(0, search->height())));
        menuWin->show();
    });
    return QApplication::exec();
}
