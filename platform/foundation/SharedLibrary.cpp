/*
 * Wraps dlopen and dlsym and turns their failures into Error values carrying the loader's own
 * text. The constructor opens the library and symbol() looks names up in it; a later failure never
 * replaces the first.
 */
#include "platform/foundation/SharedLibrary.h"

#include <dlfcn.h>

namespace pravon {

namespace {

QString loaderMessage() {
    const char *message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QString();
}

} // namespace

SharedLibrary::SharedLibrary(const char *soname) : soname_(soname) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        error_ = Error::make(errorDomain(), LibraryNotLoaded,
                             QStringLiteral("The system library %1 could not be loaded: %2")
                                 .arg(QString::fromLatin1(soname), loaderMessage()));
}

void *SharedLibrary::symbol(const char *name) {
    if (!handle_)
        return nullptr;
    // Drops a message left by an earlier loader call, so that loaderMessage() below describes this
    // lookup.
    dlerror();
    void *found = dlsym(handle_, name);
    if (!found && !error_)
        error_ = Error::make(errorDomain(), SymbolNotFound,
                             QStringLiteral("The system library %1 has no function %2: %3")
                                 .arg(QString::fromLatin1(soname_), QString::fromLatin1(name), loaderMessage()));
    return found;
}

} // namespace pravon
