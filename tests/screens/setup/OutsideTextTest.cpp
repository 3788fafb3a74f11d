// Names and messages from outside (a Wi-Fi network's name, a device's name, the texts of alerts
// that quote them) show as themselves: markup in them stays text (no bold, no link, no image
// loaded from the path it names), and an "&" in them stays an ampersand on a button rather than
// becoming a keyboard mnemonic. Checked on the interface files (every label says how it shows its
// text), on the kit's alert, and on the Wi-Fi configuration screen with its password sheet, its
// error alert, its networks button and the device's name; the name whose image tag names an
// endless file runs in a child process, since a label that took it as rich text would read that
// file until memory runs out. The rename popover's field refuses control and bidirectional
// characters as they are pasted.
#include "controls/TVKPlainText.h"
#include "controls/TVKPopover.h"
#include "navigation/TVKAlert.h"
#include "platform/foundation/ObservableProperty.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKNetworkPasswordSheetController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/TVKRenamePrinterViewControllerPlus.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/setup/ScriptedConfigurationScreen.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <optional>

using namespace pravon;

namespace {

// A small picture on disk: markup that points at it would draw it if taken as rich text.
QString pictureFile() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    if (!QFile::exists(path)) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(path);
    }
    return path;
}

// The names a network or device might announce to trip a view that takes text as markup.
QStringList hostileNames() {
    return {QStringLiteral("<b>x</b>"), QStringLiteral("<a href=\"https://example.invalid/\">Free Wi-Fi</a>"),
            QStringLiteral("Cafe <img src=\"%1\" width=\"400\"> Lounge").arg(pictureFile()),
            QStringLiteral("<h1>Big</h1><p style=\"color:red\">red</p>")};
}

// What a screen reader reads of a label: its text when plain, the text of the rendered document
// when the label shows rich text (so markup that was rendered does not read as itself).
QString readText(QWidget *widget) {
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(widget);
    return shown ? shown->text(QAccessible::Name) : QString();
}

// The label shows `expected` as plain text, opens no link, and reads as it.
void expectShownAsItself(QLabel *label, const QString &expected, const char *where) {
    SCOPED_TRACE(where);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_FALSE(label->openExternalLinks());
    EXPECT_TRUE(label->text().contains(expected)) << label->text().toStdString();
    // (Accessibility drops a label's "&" as if it marked a mnemonic: the markup names only.)
    if (!expected.contains(QLatin1Char('&'))) {
        EXPECT_TRUE(readText(label).contains(expected)) << readText(label).toStdString();
    }
}

// The title a button shows: its text as Qt draws it ("&&" an ampersand, a single "&" the mark
// of the mnemonic, not drawn), read from a plain button of the same text.
QString shownTitle(const QAbstractButton *button) {
    QPushButton plain;
    plain.setText(button->text());
    return readText(&plain);
}

QLabel *alertLabel(TVKAlert *alert, const char *name) {
    return alert->findChild<QLabel *>(QString::fromLatin1(name));
}

TVKWirelessNetworkPtr wifi(const QString &name) {
    return std::make_shared<const TVKWirelessNetwork>(name, QStringLiteral("00:11:22:33:44:55"), 0.7,
                                                      QSet<QString>{TVKWirelessNetwork::SecurityWPA2Personal},
                                                      1, 36);
}

struct PicturedPrinter : test::SettablePrinter {
    ObservableProperty<QImage> image;
    QImage printerImage() const override { return image.get(); }
    Observation observePrinterImage(std::function<void()> onChange) override {
        return image.observe([onChange](const PropertyChange<QImage> &) { onChange(); });
    }
};

// The Wi-Fi configuration screen over a scripted processor, for a device of the given name.
struct ConfigurationScreen {
    explicit ConfigurationScreen(const QString &deviceName) {
        printer->name = deviceName;
        screen = test::makeScriptedConfigurationScreen(context, printer, port, [] {});
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(screen->view());
        window.resize(720, 480);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
    }
    ~ConfigurationScreen() {
        screen->viewWillDisappear(false);
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void offer(const QString &networkName) {
        port->initialName = networkName;
        port->networks =
            std::make_shared<const TVKWirelessNetworkSet>(QList<TVKWirelessNetworkPtr>{wifi(networkName)});
        screen->model().processorDidChangeAvailableNetworks();
    }

    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context{models, {}};
    std::shared_ptr<PicturedPrinter> printer = std::make_shared<PicturedPrinter>();
    QWidget window;
    test::ScriptedPort *port = nullptr;
    std::shared_ptr<TVKPrinterConfigurationViewControllerPlus> screen;
};

} // namespace

// Every label of the interface files says how it shows its text: plain text, or rich text only
// where the text is the program's own (bold words of its descriptions, its own links, each
// escaping whatever it quotes). A new label left to guess from its text fails here.
TEST(OutsideText, EveryInterfaceLabelDeclaresItsTextFormat) {
    const QStringList ownRichText = {
        "PreferencesWindow.ui:loggingDescriptionText",
        "setup/DeviceTestPageStepController.ui:printTestPageExplanationLabel",
        "setup/DeviceTestPageStepController.ui:scanTestPageExplanationLabel",
        "setup/EnableBonjourView.ui:continueDescriptionLabel",
        "setup/FinishConfigurationView.ui:QZUtilityActionText",
        "setup/FinishConfigurationView.ui:continueOnlineActionText",
        "setup/OfflineHWSetupView.ui:actionDescriptionLabel",
        "setup/PreparePrinterViewPlus.ui:descriptionLabel",
        "setup/PrinterConfigurationViewPlus.ui:viewDescriptionText",
        "setup/ScanTestPageView.ui:explanationTextField",
        "setup/SelectPrinterViewPlus.ui:descriptionText",
        "software/PackageInstallationCellView.ui:showInFinderTextView",
        "software/ReminderItemView.ui:linkField",
    };
    const QString folder = qEnvironmentVariable("PRAVON_SOURCE_DIR") + QStringLiteral("/resources/ui");
    QStringList richSeen;
    int labels = 0;
    QDirIterator files(folder, {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString file = path.mid(folder.size() + 1);
        QFile ui(path);
        ASSERT_TRUE(ui.open(QIODevice::ReadOnly)) << path.toStdString();
        QXmlStreamReader xml(&ui);
        // The widgets open around the current element, with the format each label declared.
        struct Open {
            bool label;
            QString name;
            QString format;
        };
        QList<Open> open;
        int propertyDepth = -1;
        QString property;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
                open.append({xml.attributes().value(QLatin1String("class")) == QLatin1String("QLabel"),
                             xml.attributes().value(QLatin1String("name")).toString(), QString()});
            } else if (xml.isStartElement() && xml.name() == QLatin1String("property") && !open.isEmpty()) {
                property = xml.attributes().value(QLatin1String("name")).toString();
                propertyDepth = int(open.size());
            } else if (xml.isStartElement() && xml.name() == QLatin1String("enum") &&
                       property == QLatin1String("textFormat") && propertyDepth == open.size()) {
                open.last().format = xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("property")) {
                property.clear();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("widget")) {
                const Open widget = open.takeLast();
                if (!widget.label)
                    continue;
                ++labels;
                const QString where = file + QLatin1Char(':') + widget.name;
                EXPECT_TRUE(widget.format == QLatin1String("Qt::PlainText") ||
                            widget.format == QLatin1String("Qt::RichText"))
                    << where.toStdString() << " shows its text as " << widget.format.toStdString();
                if (widget.format == QLatin1String("Qt::RichText")) {
                    richSeen << where;
                    EXPECT_TRUE(ownRichText.contains(where)) << where.toStdString() << " is rich text";
                }
            }
        }
        EXPECT_FALSE(xml.hasError()) << path.toStdString();
    }
    EXPECT_GT(labels, 50) << "the interface files were not found under " << folder.toStdString();
    EXPECT_EQ(richSeen.size(), ownRichText.size()) << richSeen.join(u' ').toStdString();
}

// The kit's alert shows its message and informative text as they are, whatever they look like,
// also when the informative text is replaced or cleared and set again.
TEST(OutsideText, AlertShowsMarkupAsItself) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    for (const QString &name : hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        auto *alert = new TVKAlert;
        alert->setMessageText(QStringLiteral("Cannot connect to \"%1\"").arg(name));
        alert->setInformativeTextValue(QStringLiteral("The network \"%1\" is not supported.").arg(name));
        alert->addButtonWithTitle(QStringLiteral("OK"));
        alert->com_qz_tarvik_beginSheetModalForWindow(&window, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return alert->isVisible(); }));
        expectShownAsItself(alertLabel(alert, "qt_msgbox_label"), name, "message");
        expectShownAsItself(alertLabel(alert, "qt_msgbox_informativelabel"), name, "informative text");
        alert->setInformativeText(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        alert->setInformativeText(QStringLiteral("Again: ") + name);
        expectShownAsItself(alertLabel(alert, "qt_msgbox_informativelabel"), QStringLiteral("Again: ") + name,
                            "informative text set again");
        alert->com_qz_tarvik_closeSheetInWindow(&window);
        delete alert;
    }
}

// A plug-in's recovery options become the alert's button titles: an "&" in one shows as itself
// and makes no keyboard mnemonic, while the buttons still answer in the order they were added.
TEST(OutsideText, AlertButtonTitlesShowAmpersands) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    const QStringList titles{QStringLiteral("Use AT&T Wi-Fi"), QStringLiteral("&Retry"),
                             QStringLiteral("<b>Skip</b>")};
    auto *alert = new TVKAlert;
    alert->setMessageText(QStringLiteral("The task failed."));
    for (const QString &title : titles)
        alert->addButtonWithTitle(title);
    std::optional<qint64> answer;
    alert->com_qz_tarvik_beginSheetModalForWindow(&window, [&](qint64 code) { answer = code; });
    ASSERT_TRUE(test::waitFor([&] { return alert->isVisible(); }));
    ASSERT_EQ(alert->orderedButtons().size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QAbstractButton *button = alert->orderedButtons().at(i);
        SCOPED_TRACE(titles.at(i).toStdString());
        EXPECT_EQ(shownTitle(button), titles.at(i));
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->shortcut().toString().toStdString();
    }
    alert->orderedButtons().at(1)->click();
    ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, TVKAlert::com_qz_tarvik_secondButtonReturn());
    delete alert;
}

// The Wi-Fi configuration screen and what it opens show a hostile network's and device's names as
// they are: the networks button (whose "&" makes no mnemonic), the device's name under its picture
// and in its tool tip, the password sheet's description and the alert that names the network.
TEST(OutsideText, ConfigurationScreenShowsNamesAsThemselves) {
    QStringList names = hostileNames();
    names << QStringLiteral("AT&T Wi-Fi") << QStringLiteral("&Home & <i>Office</i>");
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ConfigurationScreen f(
            name + QStringLiteral(" of the office on the third floor, by the window next to the kitchen"));
        ASSERT_NE(f.port, nullptr);
        f.offer(name);

        QPushButton *networks = f.screen->WiFiNetworksButton();
        EXPECT_EQ(shownTitle(networks), name);
        EXPECT_TRUE(networks->shortcut().isEmpty()) << networks->shortcut().toString().toStdString();
        QToolButton *device = f.screen->renamePrinterButton();
        EXPECT_TRUE(device->shortcut().isEmpty()) << device->shortcut().toString().toStdString();
        EXPECT_TRUE(shownTitle(device).startsWith(name.left(4))) << shownTitle(device).toStdString();
        // The whole name is the tool tip, which shows it as it is.
        EXPECT_EQ(device->toolTip(), TVKPlainText::toolTip(f.printer->name));
        EXPECT_FALSE(device->toolTip().contains(QStringLiteral("<b>x")));

        f.screen->joinButton()->click();
        ASSERT_EQ(f.port->starts.size(), 1);
        f.screen->model().processorDidStartResolveNetworkCredentials();
        f.screen->model().processorDidRequestPassword(f.port->starts.first().network,
                                                      [](const std::optional<QString> &) {});
        TVKNetworkPasswordSheetController *sheet = f.screen->passwordSheetController();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return sheet->window()->isVisible(); }));
        expectShownAsItself(sheet->descriptionLabel(), QStringLiteral("\"") + name + QStringLiteral("\""),
                            "password sheet");
        if (name == names.first())
            test::writeScreenshot(sheet->window(), QStringLiteral("setup-outside-text-password-sheet"));
        sheet->closeSheet();

        // The device cannot use the network's band: the alert names the network.
        f.screen->model().processorDidReportError(
            TVKPrinterConfigurationProcessor::errorWithCode(15, std::nullopt, wifi(name)));
        TVKAlert *alert = f.screen->errorAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return alert->isVisible(); }));
        expectShownAsItself(alertLabel(alert, "qt_msgbox_label"),
                            QStringLiteral("\"") + name + QStringLiteral("\""), "error alert");
        if (name == names.first()) {
            test::writeScreenshot(alert, QStringLiteral("setup-outside-text-alert"));
            test::writeScreenshot(&f.window, QStringLiteral("setup-outside-text-screen"));
        }
        alert->orderedButtons().first()->click();
        ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert() == nullptr; }));
    }
}

// In a child process: shows a name whose image tag names an endless file on the password sheet
// and in an alert, and ends with 0 when both show it as it is. Its address space is capped a
// gigabyte above what it holds, so that a label reading the file ends it soon.
[[noreturn]] void showEndlessImageNameAndExit() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (!line.startsWith("VmSize:"))
                continue;
            const rlim_t used = rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
            rlimit cap{};
            cap.rlim_cur = cap.rlim_max = used + (rlim_t(1) << 30);
            setrlimit(RLIMIT_AS, &cap);
        }
    }
    const QString name = QStringLiteral("Lobby <img src=\"/dev/zero\"> Wi-Fi");
    QWidget window;
    window.resize(600, 400);
    window.show();
    TVKNetworkPasswordSheetController sheet(name, QStringLiteral("WPA2"), [](const QString &, bool) {});
    sheet.beginSheetModalForWindow(&window);
    auto *alert = new TVKAlert;
    alert->setMessageText(name);
    alert->setInformativeTextValue(name);
    alert->addButtonWithTitle(QStringLiteral("OK"));
    alert->com_qz_tarvik_beginSheetModalForWindow(&window, nullptr);
    (void)test::waitFor([&] { return alert->isVisible() && sheet.window()->isVisible(); });
    (void)sheet.window()->grab();
    (void)alert->grab();
    QLabel *informative = alertLabel(alert, "qt_msgbox_informativelabel");
    const bool shown = sheet.descriptionLabel()->text().contains(name) && informative &&
                       informative->text() == name && alertLabel(alert, "qt_msgbox_label")->text() == name;
    std::_Exit(shown ? 0 : 3);
}

// A name whose image tag names an endless file (/dev/zero): the child process that shows it on
// the password sheet and in an alert ends normally. A label that took the tag as rich text would
// read the file until memory runs out and abort.
TEST(OutsideText, EndlessImageInANameLoadsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(showEndlessImageNameAndExit(), ::testing::ExitedWithCode(0), "");
}

// The rename popover's field takes no control or bidirectional character, typed or pasted: the
// text stays as it was, and the name handed over is the last one that could stand.
TEST(OutsideText, RenameFieldRefusesControlAndBidirectionalCharacters) {
    QWidget window;
    window.resize(500, 300);
    window.show();
    TVKPopover popover;
    auto *controller = new TVKRenamePrinterViewControllerPlus(QStringLiteral("Office"), true, &popover);
    popover.showRelativeToRect(QRect(), &window, Qt::BottomEdge);
    QLineEdit *field = controller->nameTextField();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Lab"));
    ASSERT_EQ(field->text(), QStringLiteral("Lab"));
    for (const char32_t code : {char32_t(0x0000), char32_t(0x0007), char32_t(0x001B), char32_t(0x202E),
                                char32_t(0x2066), char32_t(0x200F)}) {
        SCOPED_TRACE(unsigned(code));
        field->end(false);
        field->insert(QStringLiteral(" 2") + QChar(char16_t(code)) + QStringLiteral("x"));
        EXPECT_EQ(field->text(), QStringLiteral("Lab"));
        // The popover says why under the field.
        EXPECT_TRUE(controller->nameRefusalLabel()->isVisibleTo(controller->view()));
        EXPECT_EQ(controller->nameRefusalLabel()->text(),
                  QStringLiteral("A device name cannot hold control characters or invisible formatting characters "
                                 "(such as marks that change the text direction)."));
    }
    test::writeScreenshot(controller->view(), QStringLiteral("setup-rename-refused-character"));
    field->insert(QStringLiteral(" 2"));
    EXPECT_EQ(field->text(), QStringLiteral("Lab 2"));
    // A text taken clears the message.
    EXPECT_FALSE(controller->nameRefusalLabel()->isVisibleTo(controller->view()));
    popover.close();
    EXPECT_EQ(controller->printerName(), QStringLiteral("Lab 2"));
}
