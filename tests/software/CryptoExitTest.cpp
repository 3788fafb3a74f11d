// A program whose worker thread used the cryptography library exits cleanly when that thread
// ends during the program's exit. Freed by the library's exit handler, the thread's state was
// freed again by the thread's end (a double free: a crash on the way out, at random) or, once the
// handler had also dropped the library's per-thread key, never (a leak the exit check reports).
//
// The child below makes that order certain: a thread-specific value of its own, made before the
// library's (and so ended before it at the thread's end), holds the worker at its end until the
// program's exit handlers have run, and an exit handler registered before the library starts
// (and so run after the library's) lets it go and waits for it.
#include "software/tools/TVKCryptoLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pthread.h>
#include <semaphore.h>

namespace pravon::test {

namespace {

pthread_key_t heldAtItsEnd;
sem_t used;
sem_t mayEnd;
pthread_t worker;

void holdUntilTheExitHandlersRan(void *) {
    while (sem_wait(&mayEnd) != 0) {
    }
}

void letTheWorkerEnd() {
    sem_post(&mayEnd);
    pthread_join(worker, nullptr);
}

void *useTheLibrary(void *) {
    pthread_setspecific(heldAtItsEnd, &heldAtItsEnd);
    // The library's error queue is its state for this thread.
    TVKCryptoLibrary::load().value()->ERR_clear_error();
    sem_post(&used);
    return nullptr;
}

} // namespace

TEST(CryptoLibraryDeathTest, AWorkerThatEndsDuringTheExitLeavesItCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sem_init(&used, 0, 0);
            sem_init(&mayEnd, 0, 0);
            pthread_key_create(&heldAtItsEnd, holdUntilTheExitHandlersRan);
            std::atexit(letTheWorkerEnd);
            if (!TVKCryptoLibrary::load())
                std::_Exit(3);
            pthread_create(&worker, nullptr, useTheLibrary, nullptr);
            while (sem_wait(&used) != 0) {
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace pravon::test
