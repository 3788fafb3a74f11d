// The software selection list on its own, offscreen: each row shows its texts on lines of their
// own, a locked row keeps only its check box locked (the row stays enabled and reachable by the
// keyboard), ticks change by a click on the box or Space on the current row, and no row is
// highlighted. Its picture goes to test-output/screenshots/software-selection-view.png.
#include "controls/TVKFontsCollection.h"
#include "screens/software/TVKSoftwareSelectionViewController.h"
#include "screens/software/model/TVKInstallSoftwareScreenPackageRepresentation.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/software/TestComponent.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// A component with a title, description and icon of its own.
struct ShownComponent : TestComponent {
    QString shownTitle;
    QString description;
    QColor colour;
    QString title() const override { return shownTitle; }
    QString componentDescription() const override { return description; }
    QImage icon() const override {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
        return image;
    }
};

std::shared_ptr<ShownComponent> shown(TVKSolutionType solution, TVKComponentState state, quint64 bytes,
                                      const QString &title, const QString &description,
                                      const QColor &colour) {
    auto c = std::make_shared<ShownComponent>();
    c->solution = solution;
    c->componentState = state;
    c->bytes = bytes;
    c->shownTitle = title;
    c->description = description;
    c->colour = colour;
    return c;
}

std::unique_ptr<TVKSoftwareSelectionViewController> makeController() {
    return TVKSoftwareSelectionViewController::controllerWithSoftwareComponentRepresentationCreationBlock(
        [](TVKSoftwareComponentRef c) -> ITVKPackageSelectionRepresentationRef {
            return TVKInstallSoftwareScreenPackageRepresentation::representationForSoftwareComponent(
                std::move(c));
        });
}

// The list shown at a size, laid out and painted.
QListView *showList(TVKSoftwareSelectionViewController &controller) {
    QWidget *view = controller.view();
    view->resize(640, 460);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view));
    QListView *list = controller.tableView();
    list->doItemsLayout();
    QApplication::processEvents();
    return list;
}

bool ticked(TVKSoftwareSelectionViewController &controller, int row) {
    return controller.items().representations().at(row)->isSelected();
}

} // namespace

TEST(SoftwareSelectionView, EachRowShowsItsTextsOnLinesOfTheirOwn) {
    auto controller = makeController();
    controller->setComponents(
        {shown(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled, 25000000,
               QStringLiteral("Printer Driver"),
               QStringLiteral("Prints from every program of this computer."), QColor(0x2a, 0x7a, 0xd8)),
         shown(TVKSolutionType::EssentialOptional, TVKComponentState::Outdated, 1200000,
               QStringLiteral("Scan Utility"),
               QStringLiteral(
                   "Scans documents and photos into files, with the device's automatic document feeder "
                   "and its flatbed glass."),
               QColor(0x3c, 0xa8, 0x5a)),
         shown(TVKSolutionType::ExtraTier, TVKComponentState::UpToDate, 0, QStringLiteral("Firmware Updater"),
               QStringLiteral("Keeps the device's firmware current."), QColor(0xd8, 0x8a, 0x2a))});
    QListView *list = showList(*controller);
    // Reached by Tab: the current row's check box shows the focus ring.
    list->clearFocus();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    QApplication::processEvents();
    writeScreenshot(controller->view(), QStringLiteral("software-selection-view"));

    // The title, the version line, the size line, the description and the status, each a line
    // (at least) of its own.
    const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
    const int lines = QFontMetrics(fonts.tableCellMainLabelFont()).height() +
                      4 * QFontMetrics(fonts.descriptionRegularFont()).height();
    for (int row = 0; row < 3; ++row) {
        const QRect rect = list->visualRect(controller->items().index(row));
        EXPECT_GE(rect.height(), lines) << "row " << row << ": the row's lines run together";
        EXPECT_GE(rect.width(), list->viewport()->width() - 2 * list->spacing() - 1) << "row " << row;
    }
    // The wrapped description of the second row makes it taller than the third.
    EXPECT_GT(list->visualRect(controller->items().index(1)).height(),
              list->visualRect(controller->items().index(2)).height());
}

TEST(SoftwareSelectionView, OnlyTheCheckBoxOfALockedRowIsLocked) {
    auto controller = makeController();
    const auto locked = component(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled);
    const auto optional = component(TVKSolutionType::EssentialOptional, TVKComponentState::Outdated);
    controller->setComponents({locked, optional});
    QListView *list = showList(*controller);
    QSignalSpy ticks(controller.get(), &TVKSoftwareSelectionViewController::selectedChanged);
    ASSERT_TRUE(ticked(*controller, 0));
    ASSERT_TRUE(ticked(*controller, 1));

    // The keyboard reaches the locked row, whose tick Space does not change.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    ASSERT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(controller->items().flags(list->currentIndex()).testFlag(Qt::ItemIsEnabled));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(ticked(*controller, 0)) << "a required missing package stays ticked";
    EXPECT_EQ(ticks.count(), 0);

    // Space on the next row unticks it and ticks it again.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(ticked(*controller, 1));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(ticked(*controller, 1));
    EXPECT_EQ(ticks.count(), 2);

    // A click on the check box changes the tick; a click beside it, on the row's texts, does not.
    const QRect box = controller->checkBoxRect(1);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_FALSE(ticked(*controller, 1));
    const QRect row = list->visualRect(controller->items().index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(row.center().x(), row.top() + row.height() / 2));
    EXPECT_FALSE(ticked(*controller, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, controller->checkBoxRect(0).center());
    EXPECT_TRUE(ticked(*controller, 0));
    EXPECT_EQ(controller->selectedComponents(), (QList<TVKSoftwareComponentRef>{locked}));

    // The current, focused row gets no fill: beside its texts it shows the list's own background.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(controller->items().index(1));
    QApplication::processEvents();
    const QImage picture = list->viewport()->grab().toImage();
    const QPoint beside(row.right() - 3, row.center().y());
    EXPECT_EQ(picture.pixelColor(beside * picture.devicePixelRatio()).rgb(),
              list->palette().color(QPalette::Base).rgb());
}

} // namespace pravon::test
