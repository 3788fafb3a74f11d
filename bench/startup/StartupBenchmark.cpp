// Start-up time, end to end, on a virtual X server (Xvfb) inside the isolated network: the time
// from starting a program until its first top-level window is first painted, for Pravon, for a
// bare Qt window program built beside it (startup_bare_window) and for a plain Qt program with the
// same kind of first window as Pravon's (startup_welcome_window), several rounds in turn. The
// first paint is seen through the X DAMAGE extension: a damage object is made on every top-level
// window as the server announces its creation, and the first damage report on one of them ends
// the measurement. Each program is then ended by its process id. Printed: the median and the
// best of each, and bare ÷ Pravon (above 1: Pravon is faster); the same kind of window ÷ bare and
// Pravon ÷ the same kind of window, the goal's figure (at most 1.1: what Pravon's own start adds
// to a plain Qt program with the same first window), with its verdict; then Pravon ÷ bare of the
// medians, for information.
//
// Runs only inside tests/peers/isolated-net (scripts/bench does that); it starts its own virtual
// X server with tests/peers/display.sh and runs again inside it (`bench_startup --on-display`),
// with a session bus of its own (dbus-run-session), as a desktop session has one. Without a session
// bus every Qt program that asks for it (its menu bar, its accessibility) first has the bus
// library start a helper to look for one, which no user's desktop ever does and which costs
// each start tens of milliseconds.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Each program's starts fall into a faster and a slower group on the virtual machines here (the
// same kind of window: about 46 and 56 ms, its font configuration alone 6 and 10 ms), mixed from
// round to round; with twelve rounds the median landed in either group and the goal's ratio moved
// by some 0.07 between runs of one build. Thirty-six narrow that (a run takes some 40 s).
constexpr int Rounds = 36;
constexpr auto PaintTimeout = std::chrono::seconds(60);
constexpr auto EndTimeout = std::chrono::seconds(5);

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "bench_startup: %s\n", message.c_str());
    std::exit(1);
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Ends a child: SIGTERM, SIGKILL when it has not ended within EndTimeout.
void endChild(pid_t pid) {
    kill(pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + EndTimeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        usleep(10000);
    }
}

class DamageWatch {
public:
    DamageWatch() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (!connection_ || xcb_connection_has_error(connection_))
            fail("cannot connect to the virtual X server");
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!damage || !damage->present)
            fail("the X server has no DAMAGE extension");
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~DamageWatch() { xcb_disconnect(connection_); }
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;

    // Starts `program` and answers the time until its first top-level window is first painted.
    Clock::duration measure(const std::string &program) {
        drain();
        damages_.clear();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        const Clock::time_point start = Clock::now();
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            fail("cannot start " + program + ": " + std::strerror(rc));
        std::optional<Clock::time_point> painted;
        while (!painted && Clock::now() - start < PaintTimeout) {
            pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&p, 1, 100);
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    if (created->parent == root_ && !created->override_redirect) {
                        const xcb_damage_damage_t damage = xcb_generate_id(connection_);
                        xcb_damage_create(connection_, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                        xcb_flush(connection_);
                        damages_.insert(damage);
                    }
                } else if (type == damageEvent_) {
                    const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    if (damages_.count(notify->damage) && !painted)
                        painted = Clock::now();
                }
            }
            if (xcb_connection_has_error(connection_))
                fail("lost the virtual X server");
            int status = 0;
            if (!painted && waitpid(pid, &status, WNOHANG) == pid)
                fail(program + " ended before it painted a window");
        }
        endChild(pid);
        if (!painted)
            fail(program + " painted no window within the time-out");
        for (const xcb_damage_damage_t damage : damages_)
            xcb_damage_destroy(connection_, damage);
        xcb_flush(connection_);
        return *painted - start;
    }

private:
    void drain() {
        xcb_flush(connection_);
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
            free(event);
    }

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageEvent_ = 0;
    std::set<xcb_damage_damage_t> damages_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int onDisplay() {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    DamageWatch watch;
    const std::vector<std::string> programs{PRAVON_STARTUP_PROGRAM, PRAVON_STARTUP_BARE_WINDOW,
                                            PRAVON_STARTUP_WELCOME_WINDOW};
    // One start of each first, unmeasured: the programs' files come into the page cache.
    for (const std::string &program : programs)
        watch.measure(program);
    std::vector<std::vector<double>> ms(programs.size());
    // In turn, in each of the six orders of the three programs every sixth round, so that each
    // one comes first, second and last, and after each other one, equally often.
    constexpr std::size_t Orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    static_assert(Rounds % 6 == 0, "every order as often as each other");
    for (int round = 0; round < Rounds; ++round)
        for (const std::size_t i : Orders[round % 6])
            ms[i].push_back(milliseconds(watch.measure(programs[i])));
    const std::vector<double> &oursMs = ms[0], &bareMs = ms[1], &sameKindMs = ms[2];
    const auto best = [](const std::vector<double> &values) { return *std::min_element(values.begin(), values.end()); };
    std::printf("%-32s %12s %12s %12s %12s\n", "start to first window painted", "Pravon", "bare Qt", "same kind",
                "bare/Pravon");
    std::printf("%-32s %9.1f ms %9.1f ms %9.1f ms %12.3f\n", "median", median(oursMs), median(bareMs),
                median(sameKindMs), median(bareMs) / median(oursMs));
    std::printf("%-32s %9.1f ms %9.1f ms %9.1f ms %12.3f\n", "best", best(oursMs), best(bareMs), best(sameKindMs),
                best(bareMs) / best(oursMs));
    std::printf("(%d rounds on a virtual X server; bare/Pravon above 1: Pravon is faster)\n", Rounds);
    // The same kind of first window in plain Qt: what the window itself costs beyond a bare one,
    // and what Pravon's own code adds to it.
    std::printf("same kind of first window in plain Qt (menu bar, icon, wrapped text in several sizes), medians:\n"
                "  it / bare Qt window %.2f; Pravon / bare Qt window %.2f (no goal)\n",
                median(sameKindMs) / median(bareMs), median(oursMs) / median(bareMs));
    const double goalRatio = median(oursMs) / median(sameKindMs);
    std::printf("goal: Pravon / the same kind of window in plain Qt at most 1.1 (medians): %.3f, %s\n", goalRatio,
                goalRatio <= 1.1 ? "goal met" : "goal not met");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (const char *net = std::getenv("PRAVON_ISOLATED_NET"); !net || std::strcmp(net, "1") != 0)
        fail("run me inside tests/peers/isolated-net (scripts/bench bench_startup)");
    if (argc > 1 && std::strcmp(argv[1], "--on-display") == 0)
        return onDisplay();
    // Again, inside a virtual X server of our own that display.sh starts and ends.
    const char *source = std::getenv("PRAVON_SOURCE_DIR");
    if (!source)
        fail("PRAVON_SOURCE_DIR is not set");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        fail("cannot find my own program");
    self[n] = '\0';
    const char *peers = std::getenv("PRAVON_PEERS_DIR");
    const std::string display = std::string(source) + "/tests/peers/display.sh";
    const std::string log = std::string(peers ? peers : "/tmp") + "/bench-startup-xvfb.log";
    const char *script = "source \"$1\" && xvfb_start \"$2\" || exit 1; dbus-run-session -- \"$3\" --on-display; rc=$?; xvfb_stop; "
        "exit $rc";
    execl("/bin/bash", "bash", "-c", script, "bench_startup", display.c_str(), log.c_str(), self,
          static_cast<char *>(nullptr));
    fail(std::string("cannot run bash: ") + std::strerror(errno));
}
