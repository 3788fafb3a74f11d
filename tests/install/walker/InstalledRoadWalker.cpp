// A Qt input plug-in (a "generic" plug-in, which the application object loads when
// QT_QPA_GENERIC_PLUGINS names it) that walks the installed Pravon's window as a person would,
// from the welcome screen to the end of the software installation of the network-printer road:
// the agreements ticked, Set up; Continue on the prepare-printer screen; the road printer's tile
// chosen with the keyboard on the device selection; Continue (the flow decision leads to the
// software screen); Install; then it waits on the download-and-install screen until Continue is
// enabled again (the installation has ended).
//
// It is the end-to-end test's hands inside a program it cannot link: it finds widgets through
// Qt's object tree by the object names of the .ui files, acts only through input events, and
// calls nothing of the program's own. Each step it passes, or the step it waited for in vain,
// is a line of the file PRAVON_WALKER_LOG ("arrived <view>", "done", "stuck: ...").
//
// Main thread only: the walk is a timer of the application's event loop. The plug-in object
// owns the walk.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace {

class Walk : public QObject {
public:
    explicit Walk(QObject *parent) : QObject(parent), log_(qEnvironmentVariable("PRAVON_WALKER_LOG")) {
        road_ = qEnvironmentVariable("IPPEVE_ROAD_NAME", QStringLiteral("QZ Road Printer"));
        // Each step: what it waits for (true once it has acted), and how long at most.
        steps_ = {
            {QStringLiteral("welcome"), [this] { return welcome(); }},
            {QStringLiteral("prepare-printer"),
             [this] { return pressContinueOn(QStringLiteral("PreparePrinterViewPlus")); }},
            {QStringLiteral("device selection"), [this] { return chooseRoadPrinter(); }},
            {QStringLiteral("software"), [this] { return installListed(); }},
            {QStringLiteral("installation"), [this] { return installationEnded(); }},
        };
        timer_.setInterval(100);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start();
        deadline_ = QDeadlineTimer(StepLimitMs);
    }

private:
    // A step's time limit (PRAVON_WALKER_STEP_SECONDS shortens it while the walk is worked on).
    const int StepLimitMs = qEnvironmentVariableIntValue("PRAVON_WALKER_STEP_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("PRAVON_WALKER_STEP_SECONDS") * 1000
                                : 240000;

    struct Step {
        QString name;
        std::function<bool()> act;
    };

    void say(const QString &line) {
        QFile file(log_);
        if (!log_.isEmpty() && file.open(QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    }

    void tick() {
        if (next_ >= steps_.size())
            return;
        if (steps_[next_].act()) {
            say(QStringLiteral("passed ") + steps_[next_].name);
            if (++next_ == steps_.size()) {
                say(QStringLiteral("done"));
                timer_.stop();
            }
            deadline_ = QDeadlineTimer(StepLimitMs);
        } else if (deadline_.hasExpired()) {
            QStringList shown;
            for (QWidget *view : visibleViews())
                shown << view->objectName();
            QStringList tiles;
            if (auto *row = find<QAbstractScrollArea>(QStringLiteral("collectionView")))
                for (QWidget *tile : row->findChildren<QWidget *>())
                    if (!tile->accessibleName().isEmpty())
                        tiles << tile->accessibleName().simplified() +
                                     (tile->isVisible() ? QString() : QStringLiteral(" (hidden)"));
            QAbstractButton *next = find<QAbstractButton>(QStringLiteral("continueButton"));
            const QString continueState = !next               ? QStringLiteral("missing")
                                          : next->isEnabled() ? QStringLiteral("enabled")
                                                              : QStringLiteral("disabled");
            QStringList windowNames;
            for (QWidget *top : windows()) {
                windowNames << QStringLiteral("%1 \"%2\"").arg(top->objectName(), top->windowTitle());
                // A sheet or alert says what went wrong: its texts are the walk's last word.
                if (top->objectName() != QLatin1String("MainWindow"))
                    for (QLabel *label : top->findChildren<QLabel *>())
                        if (label->isVisible() && !label->text().isEmpty())
                            say(QStringLiteral("shown: ") + label->text().simplified());
            }
            say(QStringLiteral("windows: ") + windowNames.join(QStringLiteral(", ")));
            say(QStringLiteral("stuck: at %1; views shown: %2; tiles: %3; Continue %4")
                    .arg(steps_[next_].name, shown.join(QStringLiteral(", ")),
                         tiles.join(QStringLiteral(" | ")), continueState));
            timer_.stop();
        }
    }

    // The program's windows: the main window first, then dialogs and sheets.
    static QList<QWidget *> windows() {
        QList<QWidget *> all;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                all << top;
        return all;
    }
    template <typename T = QWidget> static T *find(const QString &name) {
        for (QWidget *top : windows())
            for (T *w : top->findChildren<T *>(name))
                if (w->isVisible())
                    return w;
        return nullptr;
    }
    // The screens' views shown now (a screen's view is the top widget of its .ui file).
    static QList<QWidget *> visibleViews() {
        QList<QWidget *> views;
        for (const char *name : {"SmartSetupViewPlus", "PreparePrinterViewPlus", "SelectPrinterViewPlus",
                                 "SoftwareManagementViewPlus", "TVKDownloadAndInstallSoftwareViewController"})
            if (QWidget *view = find(QString::fromLatin1(name)))
                views << view;
        return views;
    }
    // The screen is on top and alone: the transition to it has ended.
    static bool onTop(const QString &view) {
        const QList<QWidget *> views = visibleViews();
        return views.size() == 1 && views.front()->objectName() == view;
    }
    static void click(QWidget *widget) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    static QAbstractButton *enabledButton(const QString &name) {
        auto *button = find<QAbstractButton>(name);
        return button && button->isEnabled() ? button : nullptr;
    }

    bool welcome() {
        if (!onTop(QStringLiteral("SmartSetupViewPlus")))
            return false;
        auto *agreements = enabledButton(QStringLiteral("agreementsAcceptedButton"));
        if (agreements && !agreements->isChecked()) {
            click(agreements);
            return false;
        }
        QAbstractButton *setUp =
            agreements ? enabledButton(QStringLiteral("setUpNewPrinterButton")) : nullptr;
        if (!setUp)
            return false;
        click(setUp);
        return true;
    }

    bool pressContinueOn(const QString &view) {
        if (!onTop(view))
            return false;
        QAbstractButton *next = enabledButton(QStringLiteral("continueButton"));
        if (!next)
            return false;
        click(next);
        return true;
    }

    // Right moves the row's selection to the next tile, which makes that tile a widget of its own,
    // named for its device; a click on it, as the mouse gives it to the row, chooses the device.
    // Continue once it is enabled.
    bool chooseRoadPrinter() {
        if (!onTop(QStringLiteral("SelectPrinterViewPlus")))
            return false;
        auto *row = find<QAbstractScrollArea>(QStringLiteral("collectionView"));
        if (!row)
            return false;
        if (QAbstractButton *next = clicked_ ? enabledButton(QStringLiteral("continueButton")) : nullptr) {
            click(next);
            return true;
        }
        QWidget *tile = nullptr;
        for (QWidget *w : row->viewport()->findChildren<QWidget *>())
            if (w->isVisible() && w->accessibleName().contains(road_))
                tile = w;
        if (tile && !clicked_) {
            QTest::mouseClick(row->viewport(), Qt::LeftButton, Qt::NoModifier,
                              tile->mapTo(row->viewport(), tile->rect().center()));
            clicked_ = true;
        } else if (!tile && ++keyTicks_ % 10 == 0) {
            row->setFocus(Qt::TabFocusReason);
            QTest::keyClick(row, Qt::Key_Right);
        }
        return false;
    }

    // The software screen: Install (Continue) once the listing's packages are shown, one of them
    // ticked.
    bool installListed() {
        if (!onTop(QStringLiteral("SoftwareManagementViewPlus")))
            return false;
        auto *list = find<QAbstractItemView>(QStringLiteral("tableView"));
        bool ticked = false;
        for (int row = 0; list && list->model() && row < list->model()->rowCount(); ++row)
            ticked = ticked || list->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        QAbstractButton *next = ticked ? enabledButton(QStringLiteral("continueButton")) : nullptr;
        if (!next)
            return false;
        click(next);
        return true;
    }

    bool installationEnded() {
        if (!onTop(QStringLiteral("TVKDownloadAndInstallSoftwareViewController")))
            return false;
        if (!arrivedInstalling_) {
            arrivedInstalling_ = true;
            say(QStringLiteral("arrived TVKDownloadAndInstallSoftwareViewController"));
        }
        return enabledButton(QStringLiteral("continueButton")) != nullptr;
    }

    QString log_;
    QString road_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
    QDeadlineTimer deadline_;
    int keyTicks_ = 0;
    bool clicked_ = false;
    bool arrivedInstalling_ = false;
};

} // namespace

class InstalledRoadWalkerPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "walker.json")
public:
    QObject *create(const QString &key, const QString &) override {
        if (key.compare(QLatin1String("pravon-installed-road"), Qt::CaseInsensitive) != 0)
            return nullptr;
        // Made while the application object is being made: the walk starts with its event loop.
        return new Walk(nullptr);
    }
};

#include "InstalledRoadWalker.moc"
