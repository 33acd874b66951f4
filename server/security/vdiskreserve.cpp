/*
 * Refuses an upload by throwing: first on the user's quota, which needs no look at the disk, then
 * on the free space that would remain.
 */
#include "vdiskreserve.h"

#include "vservererror.h"

#include <QStorageInfo>

#include <algorithm>

namespace VDiskReserve {

int64_t ReserveOf(int64_t totalBytes, const VServerPolicy &policy)
{
    // Dividing first keeps large totals from overflowing: 1050 bytes at 10 percent give 10 * 10 =
    // 100.
    const int64_t share = totalBytes > 0 ? totalBytes / 100 * std::clamp(policy.reservePercent, 0, 100) : 0;
    return std::max<int64_t>(policy.reserveBytes, share);
}

void CheckUpload(const QString &folder, int64_t bytes, int64_t ownedBytes, const VServerPolicy &policy)
{
    // A quota of zero or less means no cap; landing exactly on the quota is allowed.
    if (policy.userQuotaBytes > 0 && ownedBytes + bytes > policy.userQuotaBytes)
        throw VServerError(VReplyCode::BadTransfer,
                           QStringLiteral("Превышен объем хранилища, отведенный пользователю."));
    const QStorageInfo storage(folder);
    // Space that cannot be measured is not a reason to refuse work.
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return;
    const int64_t reserve = ReserveOf(storage.bytesTotal(), policy);
    if (storage.bytesAvailable() - bytes < reserve)
        throw VServerError(VReplyCode::BadTransfer, QStringLiteral("Недостаточно места на диске сервера."));
}

} // namespace VDiskReserve
