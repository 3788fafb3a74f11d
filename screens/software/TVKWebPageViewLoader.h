// Opens the web page module (screens/software/webpage) and hands out its maker of web page
// views. The module links the web engine and its fifty-odd libraries, which no first
// window needs; the program links none of them, and they are loaded only when the first view is
// asked for. So is the OpenGL context that the web engine's views share (which on a display
// without a GPU loads a software renderer): it is made just before the module is opened, as the
// application object would have made it at start.
//
// The module is found from the program's own folder: the one installed with it (below the
// library folder, in pravon/), else, only for a program that runs inside the build tree it was
// built in, that tree's module. It is loaded through the plug-in loader, so only a file that no
// other user can change or swap is ever run (TVKPlugInLoader). The application opens it once, on
// the first request of a screen (through its context), and keeps the outcome: a failure is kept
// too (it would fail again) and every later request gets it.
//
// Main thread only. The module stays loaded for the rest of the process.
#pragma once

#include "platform/foundation/Error.h"
#include "screens/software/webpage/ITVKWebPageView.h"

#include <QString>
#include <functional>

namespace pravon {

class TVKWebPageViewLoader {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.pravon.WebPageViewLoader");
    enum Code : int { ModuleNotFound = 1 };

    // Where the row views come from: the module's maker, or why there is none.
    using Source = std::function<Result<ITVKWebPageViewMaker *>()>;

    // Opens the module of this program (logged) and answers its maker.
    static Result<ITVKWebPageViewMaker *> openProgramModule();

    // The module's path: the installed one (`installedModule`, relative to `programFolder`) when
    // that file exists; else, for a program inside `buildTree` (links resolved), `buildTreeModule`
    // (absolute); else the installed one, which then does not exist. An installed program never
    // falls back to a file in the builder's tree.
    static QString modulePath(const QString &programFolder, const QString &installedModule,
                              const QString &buildTreeModule, const QString &buildTree);

    // Loads the module at `path` through a plug-in loader with the default owners. Makes the
    // shared OpenGL context first.
    static Result<ITVKWebPageViewMaker *> load(const QString &path);
    // The process's shared OpenGL context (what Qt::AA_ShareOpenGLContexts has the application
    // object make), made and installed unless there is one; before the first view of the web
    // engine exists.
    static void shareOpenGLContexts();
};

} // namespace pravon
