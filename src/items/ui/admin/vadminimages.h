#pragma once

#include <QIcon>
#include <QList>

// The pictures of the administration tree, in the order of the image
// indexes the items give (user, folder, open folder, security root,
// security class, access type, group, users root).
const QList<QIcon> &AdminTreeImages();
// The pictures of the administration list's rows: user, group.
const QList<QIcon> &AdminListImages();
