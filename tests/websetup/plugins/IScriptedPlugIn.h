// The test side of the scripted setup-task plug-ins: each test hands the plug-in's principal
// object its script, one step a line ("verb:argument"), which the plug-in follows in order, and
// reads back what the plug-in was asked to do (its journal, see ScriptJournal).
#pragma once

#include <QStringList>
#include <QtPlugin>

namespace pravon::test {

class IScriptedPlugIn {
public:
    virtual ~IScriptedPlugIn() = default;
    virtual void setScript(const QStringList &steps) = 0;
    virtual QStringList journal() const = 0;
    virtual void clearJournal() = 0;
};

} // namespace pravon::test

Q_DECLARE_INTERFACE(pravon::test::IScriptedPlugIn, "com.qz.pravon.test.ScriptedPlugIn/2")
