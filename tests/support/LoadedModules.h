// Keeps every module loaded so far (Qt's plug-ins, the libraries they brought in) loaded until the
// process ends. Qt unloads its plug-ins while static objects are destroyed, before the leak checker
// runs at exit; a block one of them allocated and kept is then reported with frames the checker can
// no longer name (no module, no function), which no suppression can match and no one can trace.
// Kept loaded, the frames name their module and function. Header-only; called on the main thread
// once the tests have run.
#pragma once

#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace pravon::test {

inline void keepLoadedModulesUntilExit() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            // The program itself and the kernel's virtual object have no path to open.
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string> *>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &paths);
    // RTLD_NOLOAD: only a module that is loaded already; RTLD_NODELETE marks it never to be
    // unloaded. The handle is kept on purpose: the module stays for the process's life anyway.
    for (const std::string &path : paths)
        dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace pravon::test
