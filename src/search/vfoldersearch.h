#pragma once

#include "vrequeststatus.h"

#include <QList>
#include <QString>

#include <cstdint>

class VServerSession;

// What a folder search found: the folders listed (at most the maximum), how
// many match in all, and how long the search took in seconds (at least 1).
struct VFolderSearchResult
{
    QList<int32_t> folders;
    int32_t total = 0;
    int32_t duration = 0;
};

// The longest text a folder search sends; a longer one is cut.
inline constexpr int kFolderSearchTextLimit = 255;
// The most folders (and documents) a user may ask a search to show.
inline constexpr int32_t kFolderSearchMaximumLimit = 1000000000;

// Searches folders by a part of their names. Null session: the context's.
bool RunFolderSearch(VServerSession *session, const QString &text, uint32_t maximum, VFolderSearchResult &result,
                     VRequestStatus &status);
