// Sets the process's file-mode creation mask for one scope and puts the earlier mask back when
// the scope ends, also when a failed assertion returns early. Header-only; the mask is the
// process's, so a test holding one must not run beside others that create files.
#pragma once

#include <sys/stat.h>

namespace pravon::test {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    const mode_t old_;
};

} // namespace pravon::test
