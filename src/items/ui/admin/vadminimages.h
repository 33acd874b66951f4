#pragma once

#include <QIcon>
#include <QList>

// The pictures of the administration tree, in the order of the image
// indexes the items give (user, folder, open folder, security root,
// security class, access type, group, users root).
const QList<QIcon> &AdminTreeImages();
// The pictures of the administration list's rows: user, group, folder,
// document, then the marks of a right (denied, inherited, allowed) from
// kAdminMarkImageBase on.
const QList<QIcon> &AdminListImages();
inline constexpr int kAdminMarkImageBase = 4;
// The three marks alone (the legends of the rights dialogs).
const QList<QIcon> &AdminMarkImages();
