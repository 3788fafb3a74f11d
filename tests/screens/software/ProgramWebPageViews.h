// The program's web page module for the tests' screen contexts, opened once per test process as
// the application opens it. Header-only; main thread.
#pragma once

#include "screens/software/TVKWebPageViewLoader.h"

namespace pravon::test {

inline Result<ITVKWebPageViewMaker *> programWebPageViews() {
    static const Result<ITVKWebPageViewMaker *> maker = TVKWebPageViewLoader::openProgramModule();
    return maker;
}

} // namespace pravon::test
