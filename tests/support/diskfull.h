#pragma once

#include "vfilewriter.h"

#include <QString>

#include <csignal>
#include <cstdint>
#include <memory>
#include <sys/resource.h>

// The kernel refuses to let any regular file of this process grow past a
// size while the object lives (EFBIG, with SIGXFSZ ignored), as a full disk
// refuses a write: the refusal reaches the write calls themselves, buffered
// or not. 0 refuses every byte; N lets a file hold N bytes. The limit is the
// whole process's, so a server running in the same process meets it too.
class DiskFull
{
public:
    explicit DiskFull(uint64_t allowedBytes = 0)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        const rlimit limited{rlim_t(allowedBytes), m_limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~DiskFull()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }
    DiskFull(const DiskFull &) = delete;
    DiskFull &operator=(const DiskFull &) = delete;

private:
    rlimit m_limit{};
    void (*m_signal)(int) = SIG_DFL;
};

// The same limit of 0, set as the writer starts to write the file name (as
// the writer names its target: the path, or the name inside its folder):
// what runs before, a server storing a document say, still has room, and
// the file itself meets the kernel's refusal.
class DiskFullAtWriteOf
{
public:
    explicit DiskFullAtWriteOf(const QString &name)
    {
        VFileWriter::SetFaultHookForTests([this, name](VFileStep step, const QString &target) {
            if (step == VFileStep::Write && target == name && !m_full)
                m_full = std::make_unique<DiskFull>(0);
            return 0;
        });
    }
    ~DiskFullAtWriteOf()
    {
        VFileWriter::SetFaultHookForTests({});
        m_full.reset();
    }
    DiskFullAtWriteOf(const DiskFullAtWriteOf &) = delete;
    DiskFullAtWriteOf &operator=(const DiskFullAtWriteOf &) = delete;

    bool Met() const { return m_full != nullptr; }

private:
    std::unique_ptr<DiskFull> m_full;
};
