#pragma once

#include "vio.h"

#include <QString>

// Creation dispositions, access and share bits of VFileIO::Open, numbered as
// the callers have always passed them.
namespace VFileOpen {
inline constexpr uint32_t CreateNew = 1;        // fails when the file exists
inline constexpr uint32_t CreateAlways = 2;     // creates or truncates
inline constexpr uint32_t OpenExisting = 3;     // fails when missing
inline constexpr uint32_t OpenAlways = 4;       // creates when missing, never truncates
inline constexpr uint32_t TruncateExisting = 5; // fails when missing, truncates

inline constexpr uint32_t GenericRead = 0x80000000u;
inline constexpr uint32_t GenericWrite = 0x40000000u;

inline constexpr uint32_t ShareRead = 1;
inline constexpr uint32_t ShareWrite = 2;
} // namespace VFileOpen

// The stream over a local file, for reading: the wire encoding read back
// from disk (the answer caches use it; they write their files whole through
// VFileWriter). Only an existing file is opened, for reading; a write fails.
// Every Get is one system call; reading past the end fails with 0xE0000015,
// which is how readers find the end of a list of records. Error texts name
// it "VNetFileIO".
//
// Progress phases: 5 before and 6 after a read.
class VFileIO : public VIO
{
public:
    VFileIO() = default;
    ~VFileIO() override;

    // Share bits are accepted for the callers' sake; files are not locked.
    // Anything but an existing file opened for reading fails with EINVAL.
    int32_t Open(const QString &fileName, uint32_t creationDisposition, uint32_t access, uint32_t shareMode);

    int32_t PutBytes(const void *data, int32_t n) override;
    int32_t GetBytes(void *data, int32_t n) override;
    int32_t Close() override;
    // waiting = 1 when the file's length is not 0.
    int32_t CheckData(int32_t *waiting) override;
    int64_t ReadableBound() const override;

    bool IsFileOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
