#pragma once

#include "vserverpolicy.h"

#include <QString>

#include <cstdint>

// Keeps uploads from filling the server's disk: free space below the reserve
// is not for uploads, and a user's own content may be capped.
namespace VDiskReserve {

// The bytes to keep free on a disk of total bytes.
int64_t ReserveOf(int64_t totalBytes, const VServerPolicy &policy);
// Throws VServerError 410 when bytes more would leave the disk of folder
// below its reserve, or put a user owning ownedBytes over the quota.
void CheckUpload(const QString &folder, int64_t bytes, int64_t ownedBytes, const VServerPolicy &policy);

} // namespace VDiskReserve
