/*
 * Loads a column's string and splits it at the first "@", so "Size@File size" gives "Size" and
 * "File size".
 */
#include "vcolumntexts.h"

#include "vstringtable.h"

QString GetColumnCaption(int stringId)
{
    const QString text = LoadResString(stringId);
    const qsizetype at = text.indexOf(u'@');
    return at < 0 ? text : text.left(at);
}

QString GetColumnTooltip(int stringId)
{
    const QString text = LoadResString(stringId);
    const qsizetype at = text.indexOf(u'@');
    return at < 0 ? text : text.mid(at + 1);
}
