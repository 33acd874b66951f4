#pragma once

// The counters of the document list's two timers: the refill debounce (every
// 250 ms) and the automatic refresh (every second). They only count; the
// list acts on what the ticks answer.
class VDocListRefill
{
public:
    static constexpr int kRefillTimer = 4096;
    static constexpr int kRefillPeriodMs = 250;
    static constexpr int kAutoRefreshTimer = 4097;
    static constexpr int kAutoRefreshPeriodMs = 1000;

    // A forced request fills on the next tick, a normal one on the third, so
    // that moving through the folder tree with the keys fills the list once.
    void Request(bool force)
    {
        m_pending = true;
        m_refillTicks = force ? 0x8000 : 0;
        m_autoTicks = 0;
    }
    void Cancel() { m_pending = false; }
    bool IsPending() const { return m_pending; }

    // True when the tick should post the fill.
    bool OnRefillTick(bool fillRunning)
    {
        if (fillRunning || !m_pending)
            return false;
        if (m_refillTicks++ > 1) {
            m_pending = false;
            m_refillTicks = 0;
            return true;
        }
        return false;
    }

    // True when the tick should run the refresh command: after more than 30
    // seconds with the focus kept on the list.
    bool OnAutoRefreshTick(bool listHasFocus, bool autoUpdate, bool fillRunning)
    {
        if (!listHasFocus) {
            m_autoTicks = 0;
            return false;
        }
        if (!autoUpdate || fillRunning)
            return false;
        if (m_autoTicks++ > 30) {
            m_autoTicks = 0;
            return true;
        }
        return false;
    }

private:
    bool m_pending = false;
    int m_refillTicks = 0;
    int m_autoTicks = 0;
};
