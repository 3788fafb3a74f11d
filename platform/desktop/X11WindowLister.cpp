/*
 * Reports the ids of processes that have a viewable window, by asking the X server through xcb
 * functions loaded at run time. processesWithVisibleWindows gives up early without a display or
 * under Wayland, then reuses or builds one cached Connection and reads the windows from the window
 * manager's list or, failing that, from a walk down the window tree. An empty optional means the
 * question could not be answered; an empty vector means no window qualified. Each request waits
 * for its reply, so a listing blocks on the server.
 */
#include "platform/desktop/X11WindowLister.h"

#include "platform/foundation/SharedLibrary.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <algorithm>
#include <cstdlib>

namespace pravon {

namespace {

// decltype takes each pointer's type from the xcb header without referring to the function itself,
// so the compiler checks the calls while nothing has to be linked. A new entry also needs its
// resolve line in xcbLibrary, or it stays null.
struct XcbLibrary {
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_connection_has_error) connectionHasError = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) setupRootsIterator = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_query_tree) queryTree = nullptr;
    decltype(&xcb_query_tree_reply) queryTreeReply = nullptr;
    decltype(&xcb_query_tree_children) queryTreeChildren = nullptr;
    decltype(&xcb_query_tree_children_length) queryTreeChildrenLength = nullptr;
    decltype(&xcb_get_window_attributes) getWindowAttributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) getWindowAttributesReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) getPropertyValue = nullptr;
    decltype(&xcb_get_property_value_length) getPropertyValueLength = nullptr;
};

// Debian 12's soname of the X protocol library (package libxcb1).
constexpr const char *XcbSoname = "libxcb.so.1";

// A failed load becomes null here, which processesWithVisibleWindows turns into "no window list"
// rather than an error.
const XcbLibrary *xcbLibrary() {
    const Result<const XcbLibrary *> &loaded = loadLibraryTable<XcbLibrary>([](XcbLibrary &t) {
        SharedLibrary library(XcbSoname);
        library.resolve(t.connect, "xcb_connect");
        library.resolve(t.disconnect, "xcb_disconnect");
        library.resolve(t.connectionHasError, "xcb_connection_has_error");
        library.resolve(t.getSetup, "xcb_get_setup");
        library.resolve(t.setupRootsIterator, "xcb_setup_roots_iterator");
        library.resolve(t.internAtom, "xcb_intern_atom");
        library.resolve(t.internAtomReply, "xcb_intern_atom_reply");
        library.resolve(t.queryTree, "xcb_query_tree");
        library.resolve(t.queryTreeReply, "xcb_query_tree_reply");
        library.resolve(t.queryTreeChildren, "xcb_query_tree_children");
        library.resolve(t.queryTreeChildrenLength, "xcb_query_tree_children_length");
        library.resolve(t.getWindowAttributes, "xcb_get_window_attributes");
        library.resolve(t.getWindowAttributesReply, "xcb_get_window_attributes_reply");
        library.resolve(t.getProperty, "xcb_get_property");
        library.resolve(t.getPropertyReply, "xcb_get_property_reply");
        library.resolve(t.getPropertyValue, "xcb_get_property_value");
        library.resolve(t.getPropertyValueLength, "xcb_get_property_value_length");
        return library.error();
    });
    return loaded ? loaded.value() : nullptr;
}

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free, not delete.
template <typename T> struct FreeReply {
    void operator()(T *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply<T>>;

} // namespace

// One X connection with the root window and the two atoms that the queries need. The query methods
// use the connection unchecked, so it must have passed usable() first.
struct X11WindowLister::Connection {
    const XcbLibrary *xcb = nullptr;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
    xcb_atom_t clientListAtom = 0;
    // The $DISPLAY value this connection was made for; a different value on a later call forces a
    // new connection.
    QByteArray display;

    // xcb_connect returns an object even when connecting fails, and that too has to be released
    // with xcb_disconnect, so the test is for null and not for usable().
    ~Connection() {
        if (connection)
            xcb->disconnect(connection);
    }
    // A non-null pointer does not prove a connection, because xcb reports failure through the
    // error state. That state lasts once set, so a broken connection has to be replaced.
    bool usable() const { return connection && !xcb->connectionHasError(connection); }

    std::vector<xcb_window_t> children(xcb_window_t window) const {
        std::vector<xcb_window_t> windows;
        Reply<xcb_query_tree_reply_t> tree(
            xcb->queryTreeReply(connection, xcb->queryTree(connection, window), nullptr));
        // A window can be destroyed between being listed and being asked about; it then simply has
        // no children.
        if (!tree)
            return windows;
        const xcb_window_t *list = xcb->queryTreeChildren(tree.get());
        const int count = xcb->queryTreeChildrenLength(tree.get());
        // The ids lie inside the reply's own memory, so they are copied out before the reply is
        // freed on return.
        for (int i = 0; i < count && i < MaximumWindows; ++i)
            windows.push_back(list[i]);
        return windows;
    }
    bool viewable(xcb_window_t window) const {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb->getWindowAttributesReply(connection, xcb->getWindowAttributes(connection, window), nullptr));
        // Viewable means that the window and all its ancestors are mapped; a mapped window inside
        // an unmapped parent does not count. A window that has vanished gives no reply and counts
        // as not viewable.
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The window manager's list of the windows it manages (_NET_CLIENT_LIST on the root), or
    // nothing when no window manager keeps one.
    std::optional<std::vector<xcb_window_t>> clientList() const {
        // The length is asked for in 4-byte units, so MaximumWindows (4096) requests up to 4096
        // window ids, or 16384 bytes.
        Reply<xcb_get_property_reply_t> property(xcb->getPropertyReply(
            connection, xcb->getProperty(connection, 0, root, clientListAtom, XCB_ATOM_WINDOW, 0, MaximumWindows),
            nullptr));
        // A property that does not exist still yields a reply, with format 0 and no type, so the
        // null test alone would not detect it. An existing but empty list passes and gives an
        // empty vector, which keeps the caller from walking the tree.
        if (!property || property->format != 32 || property->type != XCB_ATOM_WINDOW)
            return std::nullopt;
        // The value length is in bytes: 12 bytes are 3 window ids.
        const int count = xcb->getPropertyValueLength(property.get()) / 4;
        const auto *list = static_cast<const xcb_window_t *>(xcb->getPropertyValue(property.get()));
        return std::vector<xcb_window_t>(list, list + std::min(count, MaximumWindows));
    }
    std::optional<qint64> pid(xcb_window_t window) const {
        Reply<xcb_get_property_reply_t> property(xcb->getPropertyReply(
            connection, xcb->getProperty(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // When the property has another type than the one asked for, the server sends no value, so
        // the length test guards the read below.
        if (!property || property->format != 32 || xcb->getPropertyValueLength(property.get()) < 4)
            return std::nullopt;
        return qint64(*static_cast<const quint32 *>(xcb->getPropertyValue(property.get())));
    }
};

bool X11WindowLister::isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

// Defined here because unique_ptr needs the complete Connection type to destroy it, and the header
// only declares it.
X11WindowLister::X11WindowLister() = default;
X11WindowLister::~X11WindowLister() = default;

std::optional<std::vector<qint64>> X11WindowLister::processesWithVisibleWindows() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() || isWaylandSession())
        return std::nullopt;
    if (!connection_ || !connection_->usable() || connection_->display != display) {
        connection_.reset();
        const XcbLibrary *xcb = xcbLibrary();
        if (!xcb)
            return std::nullopt;
        // Built up in a local and moved to connection_ only when complete. Each early return below
        // therefore disconnects it, and the next call starts over.
        auto made = std::make_unique<Connection>();
        made->xcb = xcb;
        made->display = display;
        int screenNumber = 0;
        made->connection = xcb->connect(display.constData(), &screenNumber);
        if (!made->usable())
            return std::nullopt;
        xcb_screen_iterator_t screens = xcb->setupRootsIterator(xcb->getSetup(made->connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            --screens.rem;
            ++screens.data;
        }
        if (screens.rem <= 0 || !screens.data)
            return std::nullopt;
        made->root = screens.data->root;
        // The 0 passed to internAtom lets the server create a name it does not know yet, so
        // XCB_ATOM_NONE means the request failed, not that no window manager uses the name.
        auto intern = [&](const char *name) -> xcb_atom_t {
            Reply<xcb_intern_atom_reply_t> atom(made->xcb->internAtomReply(
                made->connection, made->xcb->internAtom(made->connection, 0, quint16(qstrlen(name)), name),
                nullptr));
            return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        };
        made->pidAtom = intern("_NET_WM_PID");
        made->clientListAtom = intern("_NET_CLIENT_LIST");
        if (made->pidAtom == XCB_ATOM_NONE || made->clientListAtom == XCB_ATOM_NONE)
            return std::nullopt;
        connection_ = std::move(made);
    }
    // One entry per window, so a process with three viewable windows appears three times.
    std::vector<qint64> pids;
    if (const std::optional<std::vector<xcb_window_t>> clients = connection_->clientList()) {
        // The window manager names its program windows, wherever it has placed them.
        for (xcb_window_t client : *clients)
            if (connection_->viewable(client))
                if (const std::optional<qint64> pid = connection_->pid(client))
                    pids.push_back(*pid);
    } else {
        // No such list: the viewable windows below the root, each one's children looked through
        // until a window carries the process id (a window manager may frame a program's window
        // in more than one layer), at most MaximumWindows windows in all.
        int looked = 0;
        std::vector<xcb_window_t> pending = connection_->children(connection_->root);
        // Reversed because the vector is used as a stack: children A, B, C are stored as C, B, A,
        // so A is popped first and its children are looked at before B.
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty() && looked < MaximumWindows) {
            const xcb_window_t window = pending.back();
            pending.pop_back();
            ++looked;
            // Nothing below an unviewable window can be viewable, so its whole subtree is skipped.
            if (!connection_->viewable(window))
                continue;
            if (const std::optional<qint64> pid = connection_->pid(window)) {
                pids.push_back(*pid);
                continue;
            }
            std::vector<xcb_window_t> children = connection_->children(window);
            pending.insert(pending.end(), children.rbegin(), children.rend());
            if (pending.size() > size_t(MaximumWindows))
                pending.resize(size_t(MaximumWindows));
        }
    }
    // If the connection breaks midway, the remaining replies come back null and look like windows
    // without a process id. Checking again here turns such a short result into "no window list".
    if (!connection_->usable()) {
        connection_.reset();
        return std::nullopt;
    }
    return pids;
}

} // namespace pravon
