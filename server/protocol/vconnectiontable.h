#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// The live connections of a document server: what the connected-users list
// shows of each, and the one way to end a connection from outside. Every
// member is safe to call from any connection's thread.
class VConnectionTable
{
public:
    enum State : int32_t { Processing = 1, Waiting = 3 };
    enum Activity : int32_t { Executing = 6, Idle = 10 };
    enum Type : int32_t { NamedPipe = 0, Tcp = 1 };

    struct Entry
    {
        int32_t id = 0;
        int32_t userId = 0; // 0 until the login
        QString userName;
        int32_t state = Waiting;
        int32_t activity = Idle;
        int32_t type = Tcp;
        QString computer;
        QDateTime connectedAt;
        int32_t threadId = 0;
        int32_t clientVersion = 0;
        int32_t requests = 0;
    };

    // A new connection on the descriptor; returns its id.
    int32_t Add(int descriptor, int32_t type, const QString &computer);
    // Must come before the descriptor is closed, so no disconnection can hit
    // a descriptor the system has handed out again.
    void Remove(int32_t id);
    void SetUser(int32_t id, int32_t userId, const QString &name);
    void SetThread(int32_t id, int32_t threadId);
    void SetClientVersion(int32_t id, int32_t version);
    void BeginRequest(int32_t id);
    void EndRequest(int32_t id);
    // What a connection's own thread marks at each request without taking
    // the table's lock: the connections' threads do not queue on it.
    // Valid until Remove(id).
    class RequestMarks
    {
    public:
        void Begin()
        {
            m_requests.fetch_add(1, std::memory_order_relaxed);
            m_busy.store(true, std::memory_order_relaxed);
        }
        void End() { m_busy.store(false, std::memory_order_relaxed); }
        bool Busy() const { return m_busy.load(std::memory_order_relaxed); }
        int32_t Requests() const { return m_requests.load(std::memory_order_relaxed); }

    private:
        std::atomic<bool> m_busy{false};
        std::atomic<int32_t> m_requests{0};
    };
    RequestMarks *Marks(int32_t id);

    QList<Entry> Entries() const;
    std::optional<Entry> Find(int32_t id) const;
    // The connection of the user served by the thread, as the list names it.
    std::optional<Entry> FindByThread(int32_t userId, int32_t threadId) const;
    // Ends the connection: its thread sees the connection closed.
    bool Disconnect(int32_t id);
    // Ends every connection of the user; returns how many.
    int DisconnectUser(int32_t userId);

private:
    struct Slot
    {
        Entry entry;
        int descriptor = -1;
        RequestMarks marks;
    };
    // The entry with its request marks.
    static Entry EntryOf(const Slot &slot);

    mutable std::mutex m_mutex;
    std::map<int32_t, Slot> m_slots;
    int32_t m_nextId = 1;
};
