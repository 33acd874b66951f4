/*
 * Moves a file out of the way before something overwrites it, and can bring it back. The
 * constructor does the moving, Restore undoes it after a failure, and the destructor deletes the
 * saved file unless m_keepSaved is set. IsOk must be asked before the overwriting starts, since
 * the user can cancel when no saved file could be made.
 */
#include "vfilereplaceguard.h"

#include "vaskuser.h"
#include "vfilecalls.h"
#include "vfilechanges.h"
#include "vmarkuptext.h"
#include "vsystemerrors.h"

#include <QFile>

#include <cerrno>
#include <chrono>

using namespace VFileCalls;

namespace {

uint32_t g_tickCountForTests = 0;

uint32_t TickCount()
{
    // Zero stands for "not set", so a test cannot ask for tick 0 itself.
    if (g_tickCountForTests)
        return g_tickCountForTests;
    // Milliseconds of the monotonic clock, as the system's tick count counts them.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

void VFileReplaceGuard::SetTickCountForTests(uint32_t tickCount)
{
    g_tickCountForTests = tickCount;
}

VFileReplaceGuard::VFileReplaceGuard(const QString &path)
    : m_path(path)
    , m_existed(FileExists(path) ? 1 : 0)
{
    if (!m_existed)
        return;
    uint32_t tick = TickCount();
    // Captures tick by reference, so the loop gets a new name after each step: for "a.txt" and
    // tick 255 it tries "a.txt.FF", then "a.txt.100".
    const auto savedName = [&] { return QStringLiteral("%1.%2").arg(m_path, QString::number(tick, 16).toUpper()); };
    m_savedPath = savedName();
    while (PathEntryExists(m_savedPath)) {
        ++tick;
        m_savedPath = savedName();
    }
    if (Rename(m_path, m_savedPath))
        return;
    // Second choice when the rename fails; the original then stays in place beside its copy.
    if (QFile::copy(m_path, m_savedPath))
        return;
    const int answer = AskUser(
        QStringLiteral("Ошибка при создании временного файла.\r\n\r\nФайл: %1\r\n\r\nОтменить операцию?").arg(EscapeMarkup(m_savedPath)),
        QString(), VMB::YesNo | VMB::IconQuestion);
    if (answer == VMB::IdYes)
        m_ok = 0;
}

VFileReplaceGuard::~VFileReplaceGuard()
{
    // A copy that could not be put back is the user's only old version, and
    // the message told the user where it is.
    if (m_existed && !m_savedPath.isEmpty() && !m_keepSaved)
        DeletePath(m_savedPath, VFileFlags::Ask);
}

bool VFileReplaceGuard::Restore()
{
    if (!m_ok)
        return false;
    if (!m_existed) {
        DeletePath(m_path, 0);
        return true;
    }
    // The new file has to go first to free the name for the rename; if it stays, the saved file is
    // kept too.
    const bool deleted = DeletePath(m_path, VFileFlags::Ask);
    if (!deleted) {
        m_keepSaved = true;
        return false;
    }
    if (!Rename(m_savedPath, m_path)) {
        m_keepSaved = true;
        ShowError(QStringLiteral("Ошибка при восстановлении из временного файла.\r\n\r\nОшибка: %1\r\nФайлы: %2 --> %3")
                      .arg(EscapeMarkup(FormatSystemError(errno)), EscapeMarkup(m_savedPath), EscapeMarkup(m_path)));
    }
    return deleted;
}

