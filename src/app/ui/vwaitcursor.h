#pragma once

#include <QCursor>

// Shows the wait cursor while it lives and brings back the cursor that was
// shown before, so nested wait cursors unwind in order.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // Shows another cursor; the one from before stays kept.
    void SetCursorKeepOld(const QCursor &cursor);
    // Shows the kept cursor again (also done at the end).
    void Restore();

private:
    int m_pushed = 0;
};
