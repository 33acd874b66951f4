/*
 * Checks typed folders, reports failed requests and turns times, file types, icons and user ids
 * into what the property pages display. No function here keeps state: the cache, the user id and
 * user names are fetched through the client context at each call, and come back as null, 0 or an
 * empty string when there is no context or session. The folder checks tell the user what is wrong
 * themselves, so a caller just stops on false.
 */
#include "vsheethelpers.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdatetimetext.h"
#include "vdocumenticons.h"
#include "vfilenames.h"
#include "vdocumentrecord.h"
#include "vfiletypes.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vservertime.h"
#include "vstringtable.h"

#include <QLabel>

namespace VSheetHelpers {

bool CheckWorkingDirDrive(QWidget *field, const QString &text)
{
    if (text.isEmpty() || HasDriveLetter(text))
        return true;
    AskUser(LoadResString(64172), QString(), VMB::Ok | VMB::IconHand);
    field->setFocus();
    return false;
}

bool CheckWorkingDirLength(QWidget *field, const QString &text)
{
    // Counts UTF-16 units: 259 pass and 260 are refused.
    if (text.size() < 260)
        return true;
    AskUser(QStringLiteral("Длина указанного каталога превышает максимальное значение!"), QString(),
            VMB::Ok | VMB::IconHand);
    field->setFocus();
    return false;
}

LocalFileManager *Cache()
{
    const VClientContext *context = VClientContext::Instance();
    // Null also when the context holds a cache of another type, so callers test the result.
    return context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
}

int32_t CurrentUserId()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

void ErrorBox(const VRequestStatus &status)
{
    // Escaped so that a < or & in the status text is shown instead of being read as markup.
    AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
}

void PlainBox(const VRequestStatus &status)
{
    AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
}

void ShowIcon(QLabel *icon, const VDocumentRecord &record)
{
    const VDocumentIconInfo info = DocumentIconInfo(record);
    icon->setPixmap(GetDocumentIcon(&info, QString()).pixmap(32, 32));
}

QString TimeText(const VServerTime &time)
{
    VTimeFields fields;
    fields.year = time.GetYear();
    fields.month = time.GetMonth();
    fields.day = time.GetDay();
    fields.hour = time.GetHour();
    fields.minute = time.GetMinute();
    fields.second = time.GetSecond();
    return FormatSystemTime(fields, true);
}

QString ClockText(int hour, int minute, int second, int day, int month, int year)
{
    return QString::asprintf("%d:%02d:%02d   %d.%02d.%04d ", hour, minute, second, day, month, year) +
           QStringLiteral("г.");
}

QString TypeDescription(const QString &extension)
{
    QString description;
    // Joined as it stands, with no dot added: ".txt" asks for "file.txt".
    ReadFileTypeDescription(QStringLiteral("file") + extension, description);
    return description;
}

QString UserName(int32_t userId)
{
    QString name;
    VServerSession *session = VClientContext::CurrentSession();
    if (userId != 0 && session) {
        VRequestStatus status;
        // The status is dropped here, so a failed lookup raises no message.
        session->GetUserNameCached(userId, name, status);
    }
    return name;
}

} // namespace VSheetHelpers
