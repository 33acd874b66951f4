#pragma once

#include "vcontrolid.h"

#include <QString>

#include <cstdint>

class LocalFileManager;
class QLabel;
class QWidget;
class VDocumentRecord;
class VRequestStatus;
class VServerSession;
class VServerTime;
class VSystemTime;

// Small pieces the property pages share.
namespace VSheetHelpers {

template <class T>
T *Place(T *widget, int id, int x, int y, int w, int h = 24)
{
    widget->setGeometry(x, y, w, h);
    if (id != 0)
        SetControlId(widget, id);
    return widget;
}

// A working folder typed on a page: empty or with a drive letter; otherwise
// says why and puts the caret back into the field.
bool CheckWorkingDirDrive(QWidget *field, const QString &text);
// The same for its length: under 260 characters.
bool CheckWorkingDirLength(QWidget *field, const QString &text);
LocalFileManager *Cache();
int32_t CurrentUserId();
// A failed request's text in the message box: with the error icon, or plain.
void ErrorBox(const VRequestStatus &status);
void PlainBox(const VRequestStatus &status);
void ShowIcon(QLabel *icon, const VDocumentRecord &record);
QString TimeText(const VServerTime &time);
// "9:05:07   3.02.2003 г.": hour, minute, second, day, month, year.
QString ClockText(int hour, int minute, int second, int day, int month, int year);
QString TypeDescription(const QString &extension);
// A user's name by the session's cache; empty for 0.
QString UserName(int32_t userId);

} // namespace VSheetHelpers
