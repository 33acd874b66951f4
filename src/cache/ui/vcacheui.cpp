/*
 * Gives the file cache its two ways of reaching the windows, a factory for progress windows and a
 * callback that drops a list's icons, and disconnects both again by setting empty ones.
 */
#include "vcacheui.h"

#include "localfilemanager.h"
#include "vdlgprogress.h"
#include "vfileiconcache.h"
#include "vhelpdialog.h"
#include "vwaitcursor.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// The progress window with the wait cursor for as long as it is shown.
class ProgressWindow final : public VCacheProgress
{
public:
    ProgressWindow(int range, const QString &text, QWidget *parent)
        : m_window(new VDlgProgress(range, parent))
    {
        m_window->SetText(text);
        m_window->show();
    }
    ~ProgressWindow() override { Finish(); }

    void SetPosition(int position) override
    {
        if (m_window)
            m_window->SetProgress(position);
    }
    void Finish() override
    {
        if (m_window) {
            m_window->DestroyWindow();
            m_window = nullptr;
        }
    }

private:
    WaitCursor m_wait;
    // Turns null by itself when the window is destroyed elsewhere, for instance along with its
    // parent, so later calls here do nothing.
    QPointer<VDlgProgress> m_window;
};

} // namespace

void RegisterFileCacheWindows(QWidget *mainWindow)
{
    // The factory outlives this call, so it holds a guarded pointer: once the main window is gone,
    // progress windows open without a parent.
    QPointer<QWidget> parent(mainWindow);
    VCacheProgress::SetFactory([parent](int range, const QString &text) -> VCacheProgress * {
        return new ProgressWindow(range, text, parent.data());
    });
    SetListIconsForgetter([](QWidget *list) { ForgetImageListIcons(list); });
}

void UnregisterFileCacheWindows()
{
    VCacheProgress::SetFactory({});
    SetListIconsForgetter({});
}
