// The web-setup manager tests' world: the scripted setup-sequence and local setup-task plug-ins
// copied once per test program into a folder of its own (safe: only the running user may write
// it), an environment that loads them from there, and the scripted side of each plug-in, which
// the tests script and whose journal they read. Header-only; main thread.
#pragma once

#include "tests/websetup/RecordingUsageTracker.h"
#include "tests/websetup/plugins/IScriptedPlugIn.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/TVKWebSetupEnvironment.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"
#include "websetup/plugins/IKytoTaskPlugIn.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"
#include "buildpaths/ScriptedPlugInPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pravon::test {

class WebSetupTestEnvironment {
public:
    static WebSetupTestEnvironment &shared() {
        static WebSetupTestEnvironment environment;
        return environment;
    }

    // Loads from the test's plug-in folder, hosts report to `usage`, the per-model table gives
    // "QZ Model 400" a country setting.
    TVKWebSetupEnvironment environment(RecordingUsageTracker *usage = nullptr) const {
        TVKWebSetupEnvironment environment;
        environment.setupSequencePlugInPath = setupSequencePath_;
        environment.localSetupTaskPlugInPath = localTaskPath_;
        environment.plugInOwners = {0, ::geteuid()};
        environment.makeTaskHost = [usage] {
            return std::make_shared<TVKSetupTaskHost>(TVKSetupTaskHost::Setup{
                {}, [usage]() -> ITVKUsageTracker * { return usage; }, {}, {}, {}, {}});
        };
        environment.deviceExtendedInfo = [] {
            return QVariantMap{{QStringLiteral("QZ Model 400"),
                                QVariantMap{{QStringLiteral("SuppressCountryAndLangaugeSetup"), true}}}};
        };
        return environment;
    }

    IScriptedPlugIn &setupSequence() { return *setupSequence_; }
    IScriptedPlugIn &localTask() { return *localTask_; }
    // A fresh script and an empty journal for both plug-ins.
    void script(const QStringList &setupSequence, const QStringList &localTask = {"controller:LocalSetup"}) {
        setupSequence_->setScript(setupSequence);
        setupSequence_->clearJournal();
        localTask_->setScript(localTask);
        localTask_->clearJournal();
    }

private:
    WebSetupTestEnvironment() {
        const QString folder = dir_.filePath(QStringLiteral("plugins"));
        EXPECT_TRUE(QDir().mkpath(folder));
        setupSequencePath_ = place(pravon::buildpaths::scriptedSetupSequencePlugIn(), folder);
        localTaskPath_ = place(pravon::buildpaths::scriptedLocalTaskPlugIn(), folder);
        // The same library instances the managers load: a plug-in's principal object is one per
        // file.
        setupSequence_ = scripted<IKytoSetupSequencePlugIn>(setupSequenceLoader_, setupSequencePath_);
        localTask_ = scripted<IKytoTaskPlugIn>(localTaskLoader_, localTaskPath_);
    }

    static QString place(const char *built, const QString &folder) {
        const QString file = folder + QLatin1Char('/') + QFileInfo(QString::fromUtf8(built)).fileName();
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(built), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    template <typename Interface>
    static IScriptedPlugIn *scripted(TVKPlugInLoader &loader, const QString &path) {
        Result<Interface *> plugIn = loader.load<Interface>(path);
        EXPECT_TRUE(plugIn.ok());
        auto *scripted = plugIn.ok() ? dynamic_cast<IScriptedPlugIn *>(plugIn.value()) : nullptr;
        EXPECT_NE(scripted, nullptr);
        return scripted;
    }

    QTemporaryDir dir_;
    QString setupSequencePath_, localTaskPath_;
    TVKPlugInLoader setupSequenceLoader_{{0, ::geteuid()}};
    TVKPlugInLoader localTaskLoader_{{0, ::geteuid()}};
    IScriptedPlugIn *setupSequence_ = nullptr;
    IScriptedPlugIn *localTask_ = nullptr;
};

// The manager's session's next task (null at the end of the sequence or on an error); the
// scripted session answers before it returns.
inline std::unique_ptr<IKytoTaskController> resolveNextTask(TVKNimboSetupManager &manager) {
    std::unique_ptr<IKytoTaskController> task;
    manager.setupSession()->resolveNextTask({}, {},
                                            [&](std::unique_ptr<IKytoTaskController> t,
                                                std::optional<KytoResolveError>) { task = std::move(t); });
    return task;
}

} // namespace pravon::test
