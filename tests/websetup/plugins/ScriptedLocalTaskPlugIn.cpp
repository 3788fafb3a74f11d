// A local setup-task plug-in that follows its test's script. Steps, in order:
//   "progress:<text>"          reports progress
//   "readDeviceAttribute:<n>"  reads device attribute <n>; the controller is named after it
//   "controller:<identifier>"  completes with a task controller and a finish block
//   "error:<code>"             completes with an error of domain "com.qz.kyto"
//   "none"                     completes with neither
//   "wait"                     stops here: the test cancels the validation
// The finish block, when run, sets the device attribute "ScriptedFinished" to true.
#include "tests/websetup/plugins/IScriptedPlugIn.h"
#include "tests/websetup/plugins/ScriptedTaskController.h"
#include "websetup/plugins/IKytoTaskPlugIn.h"
#include "websetup/taskhost/IKytoTaskHost.h"

#include <QObject>

namespace pravon::test {
namespace {

class ScriptedValidation : public IKytoTaskValidation {
public:
    void cancelTaskApplicabilityValidation() override { cancelled = true; }
    bool cancelled = false;
};

} // namespace

class ScriptedLocalTaskPlugIn : public QObject, public IKytoTaskPlugIn, public IScriptedPlugIn {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IKytoTaskPlugIn_iid)
    Q_INTERFACES(pravon::IKytoTaskPlugIn pravon::test::IScriptedPlugIn)
public:
    void setScript(const QStringList &steps) override { steps_ = steps; }
    std::unique_ptr<IKytoTaskValidation>
    startValidatingTaskApplicability(const QList<QUrl> &deviceURIs, IKytoTaskHost &host, int,
                                     const std::optional<KytoPresentationOptions> &, Progress progress,
                                     Completion completion) override {
        auto validation = std::make_unique<ScriptedValidation>();
        const QUrl uri = deviceURIs.value(0);
        auto finish = [&host, uri] { host.setDeviceAttribute(true, QStringLiteral("ScriptedFinished"), uri); };
        QString name;
        for (const QString &step : steps_) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("progress") && progress) {
                progress(arg);
            } else if (verb == QLatin1String("readDeviceAttribute")) {
                name = host.deviceAttributeForName(arg, uri).toString();
            } else if (verb == QLatin1String("controller")) {
                completion(std::make_unique<ScriptedTaskController>(arg, name), std::nullopt, finish);
                break;
            } else if (verb == QLatin1String("error")) {
                completion(nullptr, Error(QStringLiteral("com.qz.kyto"), arg.toInt()), {});
                break;
            } else if (verb == QLatin1String("none")) {
                completion(nullptr, std::nullopt, {});
                break;
            } else if (verb == QLatin1String("wait")) {
                break;
            }
        }
        return validation;
    }

private:
    QStringList steps_;
};

} // namespace pravon::test

#include "ScriptedLocalTaskPlugIn.moc"
