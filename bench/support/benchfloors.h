#pragma once

// Floors the benchmarks measure beside their figures, in the same run: the
// least the same work costs with nothing of the program's own in the way.
// A goal set as a ratio to its floor follows the machine's load with it.

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QTableView>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

// The texts of the first count rows a list shows (all of them when count is
// negative). List is any control with GetItemCount(), GetColumnCount() and
// GetItemText(row, column).
template <class List>
QList<QStringList> BenchShownRows(const List &list, int count = -1)
{
    QList<QStringList> rows;
    const int shown = count < 0 ? list.GetItemCount() : std::min(count, list.GetItemCount());
    for (int r = 0; r < shown; ++r) {
        QStringList row;
        for (int c = 0; c < list.GetColumnCount(); ++c)
            row.append(list.GetItemText(r, c));
        rows.append(row);
    }
    return rows;
}

// The model of a bare Qt view: each cell's text as text(row, column) gives
// it, with nothing else asked or kept.
class BenchTextModel : public QAbstractTableModel
{
public:
    BenchTextModel(int rows, int columns, std::function<QString(int, int)> text)
        : m_rows(rows)
        , m_columns(columns)
        , m_text(std::move(text))
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_text(index.row(), index.column())) : QVariant();
    }

private:
    int m_rows;
    int m_columns;
    std::function<QString(int, int)> m_text;
};

// A bare Qt table view of that size over the model, its rows rowHeight
// high and its columns columnWidth wide, without a row header; shown.
inline void BenchSetUpBareView(QTableView &view, QAbstractItemModel *model, QSize size, int rowHeight, int columnWidth)
{
    view.setModel(model);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    view.horizontalHeader()->setDefaultSectionSize(columnWidth);
    view.resize(size);
    view.show();
    QApplication::processEvents();
}

// The CPU time of the calling thread as a clock: work timed by it does not
// grow while other programs, or the process's other threads, wait for the
// machine's cores.
struct BenchThreadCpuClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BenchThreadCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};

// Seconds a bare Qt table of that size takes to be filled with rows (the
// texts of each row's cells) and to paint them, by the clock given (the
// wall's when none).
template <class Clock = std::chrono::steady_clock>
inline double BenchBarePaint(const QList<QStringList> &rows, QSize size)
{
    QTableWidget table;
    table.resize(size);
    table.show();
    QApplication::processEvents();
    const auto start = Clock::now();
    table.setColumnCount(rows.isEmpty() ? 1 : int(rows.first().size()));
    table.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            table.setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
    }
    table.viewport()->repaint();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds a bare Qt dialog of that size takes to be made, shown with a table
// of rows (the texts of each row's cells) and painted.
inline double BenchBareDialog(const QList<QStringList> &rows, QSize size)
{
    const auto start = std::chrono::steady_clock::now();
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *table = new QTableWidget(&dialog);
    layout->addWidget(table);
    table->setColumnCount(rows.isEmpty() ? 1 : int(rows.first().size()));
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
    }
    dialog.resize(size);
    dialog.show();
    QApplication::processEvents();
    dialog.repaint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A bare loopback TCP connection to a thread that answers each request (8
// bytes: how many bytes to answer) with that many bytes, no protocol around
// either.
class BenchBareSocket
{
public:
    BenchBareSocket()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_client, reinterpret_cast<sockaddr *>(&address), length);
        m_server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int on = 1;
        ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(m_server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_answering = std::thread([this] {
            std::vector<char> block(64 * 1024, 'x');
            int64_t bytes = 0;
            while (::recv(m_server, &bytes, sizeof bytes, MSG_WAITALL) == sizeof bytes) {
                for (int64_t left = bytes; left > 0;) {
                    const ssize_t sent =
                        ::send(m_server, block.data(), size_t(std::min<int64_t>(left, int64_t(block.size()))), 0);
                    if (sent <= 0)
                        return;
                    left -= sent;
                }
            }
        });
    }
    ~BenchBareSocket()
    {
        ::shutdown(m_client, SHUT_RDWR);
        m_answering.join();
        ::close(m_client);
        ::close(m_server);
    }
    BenchBareSocket(const BenchBareSocket &) = delete;
    BenchBareSocket &operator=(const BenchBareSocket &) = delete;

    // Seconds from the request written to the last of its answer's bytes
    // read (at least one byte is answered). A floor that cannot be measured
    // leaves nothing to judge by: the program ends with status 2.
    double Request(int64_t bytes)
    {
        bytes = std::max<int64_t>(bytes, 1);
        const auto start = std::chrono::steady_clock::now();
        bool ok = ::send(m_client, &bytes, sizeof bytes, 0) == sizeof bytes;
        std::vector<char> &block = m_block;
        for (int64_t left = bytes; ok && left > 0;) {
            const size_t wanted = size_t(std::min<int64_t>(left, int64_t(block.size())));
            const ssize_t got = ::recv(m_client, block.data(), wanted, 0);
            ok = got > 0;
            left -= got;
        }
        if (!ok) {
            std::fprintf(stderr, "the bare loopback socket failed: no floor to judge by\n");
            std::exit(2);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    int m_client = -1;
    int m_server = -1;
    std::vector<char> m_block = std::vector<char>(64 * 1024);
    std::thread m_answering;
};
