#pragma once

#include "vrequeststatus.h"

#include <QString>

#include <cstdint>

// Free bytes for the user on the file system of the path, less one; 0 on failure.
int64_t GetDiskFreeBytes(const QString &path);

// The status code of the client's own refusals (no room, a file in use).
inline constexpr int32_t kClientRefusalCode = 9000;

// Checks that a file of size bytes fits on the disk that holds path. Returns
// 0, or kClientRefusalCode with the reason in message: the folder does not
// exist, the free space cannot be read, or the file is not smaller than the
// free space. Sizes are 64-bit, so large disks and files count right.
int32_t CheckDiskSpaceForFile(int64_t size, const QString &path, QString *message);
// The same into an operation status (emptied first).
void CheckDiskSpaceForFile(int64_t size, const QString &path, VRequestStatus &status);
