/*
 * Reads the desktop's active window and asks for another one over the X11 connection that Qt
 * already holds. Desktop() chooses the implementation once, at its first call: the X11 one, or one
 * that answers 0 and does nothing, so callers need no null check. The X11 object looks up the root
 * window and the atom in its constructor, and reading and asking both do nothing useful unless
 * both were found.
 */
#include "vforegroundwindows.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace {

class NoForeground : public VForegroundWindows
{
public:
    uint64_t ActiveWindow() const override { return 0; }
    void Activate(uint64_t) override {}
    uint64_t WindowOf(const QWidget *) const override { return 0; }
};

class X11Foreground : public VForegroundWindows
{
public:
    explicit X11Foreground(xcb_connection_t *connection) : m_connection(connection)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
        m_root = screen.rem > 0 ? screen.data->root : 0;
        static const char name[] = "_NET_ACTIVE_WINDOW";
        // The length leaves out the closing zero: 19 bytes less 1 gives 18. Without a reply the
        // atom stays 0.
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            m_activeAtom = atom->atom;
            std::free(atom);
        }
    }

    uint64_t ActiveWindow() const override
    {
        if (!m_root || !m_activeAtom)
            return 0;
        // The length counts 32-bit units, so 1 asks for the four bytes of one window id.
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, m_root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (!reply)
            return 0;
        uint64_t window = 0;
        // A missing property still brings a reply, but without a value, so format and size are
        // checked before the copy.
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
            uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
            window = value;
        }
        std::free(reply);
        return window;
    }

    void Activate(uint64_t window) override
    {
        if (!m_root || !m_activeAtom || !window)
            return;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window);
        event.type = m_activeAtom;
        event.data.data32[0] = 1; // a request from an application
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = uint32_t(ActiveWindow());
        // Sent to the root window with these masks so that the window manager receives it.
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        // xcb buffers requests; without the flush this one could wait unsent.
        xcb_flush(m_connection);
    }

    uint64_t WindowOf(const QWidget *widget) const override
    {
        // winId() would create a native window as a side effect, so it is asked only once one
        // exists. A child widget yields its top-level window.
        return widget && widget->window()->testAttribute(Qt::WA_WState_Created) ? uint64_t(widget->window()->winId())
                                                                                : 0;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeAtom = 0;
};

} // namespace

VForegroundWindows &VForegroundWindows::Desktop()
{
    static NoForeground none;
    // Settled for the life of the process: a first call before the application object exists would
    // fix the empty implementation for good.
    static VForegroundWindows *const desktop = []() -> VForegroundWindows * {
        auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!app || !app->connection())
            return nullptr;
        return new X11Foreground(app->connection());
    }();
    return desktop ? *desktop : static_cast<VForegroundWindows &>(none);
}
