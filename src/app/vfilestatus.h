#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

class VConfinedFolder;

// Status of a file as the status calls read and write it. Creation time is
// read where the file system keeps it and never written.
struct VFileStatus
{
    QDateTime created;
    QDateTime modified;
    QDateTime accessed;
    int64_t size = 0;
    uint32_t attributes = 0; // ReadOnly, Directory
    QString fullName;

    static constexpr uint32_t ReadOnly = 0x01;
    static constexpr uint32_t Directory = 0x10;
};

// True and the size of the first file the path (which may hold wildcards in
// its name) finds.
bool GetFileSizeByFind(const QString &path, int64_t *size);
// Read or write a file's status; a failure is reported to the user.
bool GetFileStatusOrReport(const QString &path, VFileStatus &status);
bool SetFileStatusOrReport(const QString &path, const VFileStatus &status);
// CRC-32 of the whole file; false and 0 when it cannot be read.
bool CalcFileCRC(const QString &path, uint32_t *crc);
// The same for a plain file under the name inside the folder, never through
// a link: the form for a document's local copy. errno tells why on failure
// (ELOOP for a link under the name).
bool CalcFileCRC(const VConfinedFolder &folder, const QString &name, uint32_t *crc);
// Compares two files byte for byte; false when either cannot be read.
bool CompareFileContents(const QString &first, const QString &second, bool *equal);
