/*
 * Moves text and raw byte blocks between the program and Qt's clipboard, translating integer
 * format ids into MIME types. A table filled at registration gives the program's own formats their
 * ids and later turns an id back into its name. Changing one format means copying the present
 * content, altering the copy and handing it back, because Qt replaces clipboard content as a
 * whole.
 */
#include "vclipboard.h"
#include "vfilewriter.h"
#include "vsystemerrors.h"

#include "vaskuser.h"
#include "veventsounds.h"
#include "vhooks.h"

#include "vcp1251.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>

#include <memory>

namespace {

VHookSlot<std::function<void(const QString &notice)>> &NoticeSlot()
{
    static VHookSlot<std::function<void(const QString &notice)>> slot;
    return slot;
}

constexpr int kFirstOwnFormat = 0xC000;

QHash<QString, int> &OwnFormats()
{
    static QHash<QString, int> formats;
    return formats;
}

QClipboard *Clipboard()
{
    // The cast gives null both without an application object and with a plain QCoreApplication, so
    // the GUI clipboard is never asked for in those cases.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

bool IsTextFormat(int format)
{
    return format == VClipboardFormat::Text || format == VClipboardFormat::UnicodeText;
}

// A copy of what the clipboard holds now, to add to or take from.
std::unique_ptr<QMimeData> CopyOf(const QMimeData *source)
{
    auto copy = std::make_unique<QMimeData>();
    if (!source)
        return copy;
    for (const QString &type : source->formats())
        copy->setData(type, source->data(type));
    return copy;
}

} // namespace

int RegisterClipboardFormat(const QString &name)
{
    QHash<QString, int> &formats = OwnFormats();
    // Names are keyed in lower case, so spellings that differ only in case share one id.
    const auto it = formats.constFind(name.toLower());
    if (it != formats.constEnd())
        return *it;
    // The table's size serves as the next free number: the first name gets 0xC000, the third
    // 0xC002. Ids stay unique only as long as entries are never removed.
    const int id = kFirstOwnFormat + static_cast<int>(formats.size());
    formats.insert(name.toLower(), id);
    return id;
}

QString ClipboardFormatMimeType(int format)
{
    if (IsTextFormat(format))
        return QStringLiteral("text/plain");
    if (format == VClipboardFormat::Bitmap)
        return QStringLiteral("image/bmp");
    const QHash<QString, int> &formats = OwnFormats();
    for (auto it = formats.constBegin(); it != formats.constEnd(); ++it) {
        if (it.value() == format)
            return QStringLiteral("application/x-tessivo-") + it.key();
    }
    // An id that was not registered still gets a stable type, such as one ending in "format-5" for
    // 5. Registering a name changes the type of its id, so register before writing or looking up
    // data.
    return QStringLiteral("application/x-tessivo-format-%1").arg(format);
}

void SetClipboardNoticeHandler(std::function<void(const QString &)> handler)
{
    NoticeSlot().Set(std::move(handler));
}

bool SetClipboardText(const QString &text, const QString &notice)
{
    QClipboard *clipboard = Clipboard();
    bool ok = false;
    if (clipboard) {
        clipboard->setText(text);
        // setText reports no result, so the text is read back to learn whether it arrived.
        ok = clipboard->text() == text;
    }
    if (!ok || notice.isEmpty()) {
        VEventSounds::Instance()->Beep();
        return ok;
    }
    // With no handler registered, a successful copy stays silent.
    if (const auto handler = NoticeSlot().Get())
        handler(notice);
    return ok;
}

int SetClipboardBytes(int format, const QByteArray &data)
{
    QClipboard *clipboard = Clipboard();
    if (!clipboard)
        return VClipboardError::NotOpen;
    std::unique_ptr<QMimeData> mime = CopyOf(clipboard->mimeData());
    // Both text formats end up as the same text/plain entry, so writing one replaces the other;
    // they differ only in how the bytes are decoded, Windows-1251 or UTF-8.
    if (IsTextFormat(format))
        mime->setText(format == VClipboardFormat::Text ? VCp1251::ToUnicode(data) : QString::fromUtf8(data));
    else
        mime->setData(ClipboardFormatMimeType(format), data);
    // The clipboard takes ownership of the released object.
    clipboard->setMimeData(mime.release());
    return 0;
}

int GetClipboardBytes(int format, QByteArray *data, bool clear)
{
    QClipboard *clipboard = Clipboard();
    if (!clipboard)
        return VClipboardError::NotOpen;
    const QMimeData *current = clipboard->mimeData();
    const QString type = ClipboardFormatMimeType(format);
    if (!current || !current->hasFormat(type))
        return VClipboardError::NotFound;
    // A null data pointer is accepted, for callers that only test for a format or remove it.
    if (data) {
        if (format == VClipboardFormat::Text)
            *data = VCp1251::FromUnicode(current->text());
        else if (format == VClipboardFormat::UnicodeText)
            *data = current->text().toUtf8();
        else
            *data = current->data(type);
    }
    if (clear) {
        // This comes after the read above, because setMimeData replaces the object that current
        // points to. Removing either text format removes the text for both.
        std::unique_ptr<QMimeData> rest = CopyOf(current);
        rest->removeFormat(type);
        clipboard->setMimeData(rest.release());
    }
    return 0;
}

bool EmptyClipboardNow()
{
    QClipboard *clipboard = Clipboard();
    if (!clipboard) {
        AskUser(QStringLiteral("LastError: #%1  %2").arg(VClipboardError::NotOpen).arg(QStringLiteral("<unknown>")),
                QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    clipboard->clear();
    return true;
}

bool GetClipboardText(QString &target)
{
    QClipboard *clipboard = Clipboard();
    if (!clipboard)
        return false;
    const QString text = clipboard->text();
    if (text.isEmpty())
        return false;
    target = text;
    return true;
}

bool SaveClipboardTextToFile(const QString &path, int format)
{
    if (format != VClipboardFormat::Text)
        return false;
    QString text;
    // On failure the target is left untouched, so text stays empty and an empty file is written.
    GetClipboardText(text);
    const VWriteResult written = VFileWriter::WriteFile(path, VCp1251::FromUnicode(text));
    if (written)
        return true;
    ReportLastFileError(path, written.error);
    return false;
}

bool HasClipboardData(int format)
{
    QClipboard *clipboard = Clipboard();
    const QMimeData *current = clipboard ? clipboard->mimeData() : nullptr;
    return current && current->hasFormat(ClipboardFormatMimeType(format));
}
