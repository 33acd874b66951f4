/*
 * Turns the messages of a Maildir into archive documents. ImportMaildirInbox takes one message at
 * a time: it parses it, writes the attachments and then an HTML page into a scratch folder, and
 * has VDocCreator make documents of these files. The attachments are written first because the
 * page links to the names they got on disk; the message document is made before theirs because
 * each link needs its handle. Trouble with single attachments gathers in VAttachmentFailures,
 * while a page that cannot be written or a folder that cannot be made ends the import.
 */
#include "vmailimport.h"
#include "vfilewriter.h"
#include "vsystemerrors.h"
#include "vdiagnostics.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdoccreator.h"
#include "vdocumentrecord.h"
#include "vfilenames.h"
#include "vfolderrecords.h"
#include "vmaildir.h"
#include "vmarkuptext.h"
#include "vmimemail.h"
#include "vrequeststatus.h"
#include "vserversession.h"

#include <QDebug>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace {

// The text may hold marks such as {b} and {n}, so names, paths and server texts go through
// EscapeMarkup before they come here.
void ShowText(const QString &text, uint32_t icon = 0)
{
    AskUser(text, QString(), VMB::Ok | icon);
}

QString Html(const QString &text)
{
    return text.toHtmlEscaped();
}

// Finds the folder by name under parent, making it when missing.
bool FindOrCreateFolder(VServerSession &session, int32_t parent, const QString &name, int32_t &folder)
{
    VRequestStatus status;
    folder = 0;
    if (session.FindFolderByName(parent, name, folder, status) && folder > 0)
        return true;
    VFolderRecord record;
    VRequestStatus created;
    if (!session.CreateFolder(parent, name, record, created)) {
        ShowText(EscapeMarkup(created.GetText()));
        return false;
    }
    folder = record.GetHFolder();
    return true;
}

// What went wrong with the attachments of one message, told in one box at
// its end: a message of many refused names must not make as many boxes.
// Refusals of one reason in a row share the line that names the reason.
class VAttachmentFailures
{
public:
    // The archive refused to make a document of the attachment.
    void AddRefused(const QString &reason, const QString &name, const QString &path)
    {
        // Only the last entry is compared, so the failures keep their order: refusals for reasons
        // A, A, B, A make three entries, the first with two files.
        if (m_entries.isEmpty() || !m_entries.last().refusal || m_entries.last().text != reason)
            m_entries.append({reason, true, {}});
        m_entries.last().files.append(QStringLiteral(" Имя документа {b}%1{n}\r\n Файл документа {b}%2{n}")
                                          .arg(EscapeMarkup(name), EscapeMarkup(QDir::toNativeSeparators(path))));
    }
    // Any other failure, its text ready for the box.
    void Add(const QString &text) { m_entries.append({text, false, {}}); }

    void Report() const
    {
        constexpr qsizetype kShown = 20;
        QStringList lines;
        qsizetype shown = 0;
        qsizetype left = 0;
        for (const Entry &entry : m_entries) {
            const qsizetype items = entry.refusal ? entry.files.size() : 1;
            // At most 20 items are shown in all, reason lines not counted. With 15 files under one
            // reason and 10 under the next, the second entry takes min(10, 20 - 15) = 5 and leaves
            // 5; entries after that take 0 and only add to left.
            const qsizetype take = std::min(items, kShown - shown);
            left += items - take;
            if (take == 0)
                continue;
            shown += take;
            if (!entry.refusal) {
                lines << entry.text;
                continue;
            }
            lines << QStringLiteral("Ошибка при создании документа: %1").arg(EscapeMarkup(entry.text));
            lines << entry.files.mid(0, take);
        }
        if (lines.isEmpty())
            return;
        if (left > 0)
            lines << QStringLiteral("... и еще %1").arg(left);
        ShowText(lines.join(QStringLiteral("\r\n")));
    }

private:
    struct Entry
    {
        QString text; // the reason of a refusal, else the whole text
        bool refusal = false;
        QStringList files;
    };
    QList<Entry> m_entries;
};

bool IsPicture(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("gif") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
           suffix == QLatin1String("png");
}

} // namespace

QString MailDateText(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
}

QString MailDocumentName(const QString &subject)
{
    const QString title = subject.trimmed().isEmpty() ? QStringLiteral("Без заголовка") : subject;
    return MakeFileNameFromText(title, true);
}

// Works in a fixed order: last path piece, bad characters to "_", blanks and leading dots off,
// then the length. For example "..\a:b?.txt" becomes "a_b_.txt". The fallback is returned as
// given, so it must be a fit file name already.
QString SafeAttachmentFileName(const QString &name, const QString &fallback)
{
    QString base = name;
    // Only the last piece of a path counts, whichever separator it used.
    const qsizetype cut = qMax(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    for (const QChar ch : base) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f || QStringLiteral("<>:\"|?*").contains(ch))
            clean += QLatin1Char('_');
        else
            clean += ch;
    }
    clean = clean.trimmed();
    // Blanks can follow the dots, hence the second trim: ". a.txt" gives "a.txt". A name such as
    // ".." ends up empty and so cannot point to the parent folder.
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    clean = clean.trimmed();
    // The suffix outlives the cut, as IsPicture goes by it: 150 characters ending in ".pdf" become
    // the first 100 plus ".pdf". At most 100 + 1 + 16 = 117 are left.
    if (clean.size() > 120) {
        const QString suffix = QFileInfo(clean).suffix().left(16);
        clean = clean.left(100) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    return clean.isEmpty() ? fallback : clean;
}

QString MailIconFolder()
{
    // A page of lines on a sheet with a turned corner, 16 by 16 pixels.
    static const QByteArray picture = QByteArray::fromBase64(
        "R0lGODlhEAAQAPIAAFBQUEBgoPj5+gAAAGxsbAAAAAAAAAAAACH5BAEAAAMALAAAAAAQABAAAAM3OAPcTSouQatgUAJbN8jKxl2NNlqA"
        "eVJptAVwDF/q2oYra8oy7eY+XO424QU6tRNRZNM4ngxFAgA7");
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tessivo");
    const QString path = folder + QStringLiteral("/icons/document.gif");
    QFile existing(path);
    // A file with other contents is treated like a missing one and written anew; a matching one
    // saves the write.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == picture)
        return folder;
    existing.close();
    // Without the picture the letter's page still reads; only its icons go.
    if (!QDir().mkpath(folder + QStringLiteral("/icons"))) {
        qCWarning(lcDiagnostics).noquote() << "mail: the attachment icon" << path << "not written: no folder";
        return QString();
    }
    if (const VWriteResult written = VFileWriter::WriteFile(path, picture); !written) {
        qCWarning(lcDiagnostics).noquote() << "mail: the attachment icon" << path << "not written:" << ::strerror(written.error);
        return QString();
    }
    return folder;
}

// The links to the attachments are relative, so the page must lie in the folder of the files named
// in attachmentNames.
QByteArray BuildMailPage(const VIncomingMail &mail, const QString &documentName, const QStringList &attachmentNames,
                         const QString &iconFolder)
{
    QString page = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                                  "<title>");
    page += Html(documentName);
    page += QStringLiteral("</title></head><body>");
    page += QStringLiteral("<br>Отправитель: ") + Html(mail.fromName) + QStringLiteral(" (") + Html(mail.fromAddress) +
            QStringLiteral(" )");
    page += QStringLiteral("<br>Дата отправки: ") + Html(MailDateText(mail.date));
    page += QStringLiteral("<br>Заголовок: ") + Html(mail.subject);
    // Escaping comes before the line breaks are replaced; the other way round the br tags would
    // show as text.
    QString body = Html(mail.text);
    // The pair goes first, or the next replacement would leave a stray \r before the break.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    body.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    page += QStringLiteral("<br>Текст письма: <br><br>") + body;
    for (const QString &name : attachmentNames) {
        // Encoding keeps the link whole: "a b#1.txt" becomes "a%20b%231.txt", where a bare # would
        // start a fragment. Quotes are encoded too, so the link needs no Html.
        const QString link = QString::fromLatin1(QUrl::toPercentEncoding(name));
        page += QStringLiteral("<HR>");
        if (IsPicture(name)) {
            page += QStringLiteral("<p><img border=\"0\" src=\"") + link + QStringLiteral("\"></p>");
        } else {
            const QString icon = QUrl::fromLocalFile(QDir(iconFolder).filePath(QStringLiteral("icons/document.gif")))
                                     .toString(QUrl::FullyEncoded);
            // A fully encoded URL can still hold an &, so the icon's address is escaped for the
            // attribute as well.
            page += QStringLiteral("<p><a href=\"") + link + QStringLiteral("\">") + Html(name) +
                    QStringLiteral("<img border=\"0\" src=\"") + Html(icon) + QStringLiteral("\"></a></p>");
        }
    }
    page += QStringLiteral("</body></html>");
    return page.toUtf8();
}

VMailImportCounts ImportMaildirInbox(const QString &maildir, bool unreadOnly, int32_t personalFolder,
                                     const std::function<void(int, const QString &)> &progress)
{
    VMailImportCounts counts;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return counts;
    QTemporaryDir scratch; // owner-only, removed with everything in it
    if (!scratch.isValid()) {
        ShowText(QStringLiteral("Ошибка создания временной папки"), VMB::IconHand);
        counts.stopped = true;
        return counts;
    }
    QString unavailable;
    if (!MimeMailAvailable(&unavailable)) {
        ShowText(unavailable, VMB::IconHand);
        counts.stopped = true;
        return counts;
    }
    const QString iconFolder = MailIconFolder();
    const QList<VMaildirEntry> entries = ListMaildir(maildir, unreadOnly);
    // Declared before the guard that reads it, so that it still exists when the guard runs on
    // return.
    QStringList tooLarge;
    // Told once, however the import ends.
    const auto reportTooLarge = qScopeGuard([&tooLarge] {
        if (!tooLarge.isEmpty())
            ShowText(QStringLiteral("Письма больше %1 МБ не загружены:\r\n%2")
                         .arg(kMaxMailMessageBytes / (1024 * 1024))
                         .arg(tooLarge.join(QStringLiteral("\r\n"))),
                     VMB::IconHand);
    });
    int read = 0;
    for (const VMaildirEntry &entry : entries) {
        // Counts the entry before it is opened, so skipped ones count as well; the number also
        // names the message's scratch folder.
        ++read;
        if (progress)
            progress(read, QStringLiteral("Идет загрузка сообщений... Прочитано: %1").arg(read));
        QFile source(entry.path);
        if (!source.open(QIODevice::ReadOnly))
            continue; // gone since the listing
        // Asking for one byte over the limit tells the sizes apart without reading a huge file
        // whole: a file of exactly 67108864 bytes passes, a larger one yields 67108865 and is put
        // on the list.
        const QByteArray bytes = source.read(kMaxMailMessageBytes + 1);
        if (bytes.size() > kMaxMailMessageBytes) {
            tooLarge.append(EscapeMarkup(QDir::toNativeSeparators(entry.path)));
            continue;
        }
        VIncomingMail mail;
        if (!ParseMimeMessage(bytes, mail))
            continue;
        source.close();
        // From here on the delivery time stands in for a missing date, both on the page and in its
        // file time.
        if (!mail.date.isValid())
            mail.date = entry.delivered;

        // The message's own folder in the scratch space keeps its files apart.
        const QString folder = scratch.filePath(QString::number(read));
        QDir().mkpath(folder);
        // names and paths run in step and hold only attachments that were written; a failed one
        // gets no link on the page.
        QStringList names;
        QStringList paths;
        VAttachmentFailures failures;
        for (int i = 0; i < mail.attachments.size(); ++i) {
            QString name = SafeAttachmentFileName(mail.attachments[i].fileName, QStringLiteral("Вложение %1").arg(i + 1));
            // Two attachments of one name stay two files.
            for (int n = 2; names.contains(name, Qt::CaseInsensitive); ++n) {
                // Each try starts from the attachment's own name, so a third "scan.pdf" becomes
                // "scan (3).pdf" and not "scan (2) (3).pdf". Case is ignored, so the files also
                // stay apart where the file system does not tell "A.txt" from "a.txt".
                const QFileInfo info(SafeAttachmentFileName(mail.attachments[i].fileName, QStringLiteral("Вложение")));
                name = QStringLiteral("%1 (%2)").arg(info.completeBaseName()).arg(n) +
                       (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
            }
            const QString path = QDir(folder).filePath(name);
            if (const VWriteResult written =
                    VFileWriter::WriteFile(path, mail.attachments[i].data, VWriteDurability::Flushed);
                !written) {
                failures.Add(QStringLiteral("Ошибка записи файла %1: %2")
                                 .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(written.error))));
                continue;
            }
            names.append(name);
            paths.append(path);
        }

        const QString documentName = MailDocumentName(mail.subject);
        const QString pagePath = QDir(folder).filePath(documentName + QStringLiteral(".html"));
        {
            const QByteArray bytes = BuildMailPage(mail, documentName, names, iconFolder);
            if (const VWriteResult written = VFileWriter::WriteFile(pagePath, bytes, VWriteDurability::Flushed);
                !written) {
                ShowText(QStringLiteral("Ошибка записи файла %1: %2")
                             .arg(EscapeMarkup(pagePath), EscapeMarkup(FormatSystemError(written.error))),
                         VMB::IconHand);
                counts.stopped = true;
                return counts;
            }
            QFile page(pagePath);
            if (mail.date.isValid() && page.open(QIODevice::ReadOnly)) {
                // Seconds are dropped so that the file time agrees with the date on the page:
                // 10:15:42 becomes 10:15:00. The file is open because setFileTime needs an open
                // one.
                const QDateTime minute = mail.date.toLocalTime();
                page.setFileTime(QDateTime(minute.date(), QTime(minute.time().hour(), minute.time().minute())),
                                 QFileDevice::FileModificationTime);
            }
        }

        int32_t mailFolder = 0;
        // Asked for only once a message's page is written, so an Inbox that yields none creates no
        // folder. A failure ends the import, as later messages would need the same folder.
        if (!FindOrCreateFolder(*session, personalFolder, QString::fromUtf8(kImportedMailFolder), mailFolder)) {
            counts.stopped = true;
            return counts;
        }
        VDocumentRecord message;
        VRequestStatus status;
        VDocCreator creator;
        const int made = creator.CreateDocumentFromFile(documentName, pagePath, mailFolder, false, &message, false, &status);
        QFile::remove(pagePath);
        if (!made || status.Failed()) {
            ShowText(QStringLiteral("Ошибка при создании документа: %1").arg(EscapeMarkup(status.GetText())));
            // Without a message document there is nothing to link the attachments to, so none are
            // made.
            continue;
        }
        ++counts.messages;

        int32_t filesFolder = 0;
        if (!FindOrCreateFolder(*session, mailFolder, QString::fromUtf8(kAttachedFilesFolder), filesFolder)) {
            counts.stopped = true;
            return counts;
        }
        for (int i = 0; i < paths.size(); ++i) {
            // The document is named without the last suffix: "scan (2).pdf" gives "scan (2)",
            // "a.tar.gz" gives "a.tar".
            const QString name = QFileInfo(names[i]).completeBaseName().isEmpty() ? names[i]
                                                                                  : QFileInfo(names[i]).completeBaseName();
            VDocumentRecord attachment;
            VRequestStatus made;
            VDocCreator files;
            if (!files.CreateDocumentFromFile(name, paths[i], filesFolder, false, &attachment, false, &made) ||
                made.Failed()) {
                failures.AddRefused(made.GetText(), name, paths[i]);
                continue;
            }
            // Counted before the linking: an attachment whose link fails stays in this count.
            ++counts.attachments;
            VCompoundLink link;
            link.SetHMaster(message.GetHDoc());
            link.SetHPart(attachment.GetHDoc());
            VRequestStatus linked;
            if (!session->AddSubordinateDocument(link, linked))
                failures.Add(EscapeMarkup(linked.GetText()));
        }
        failures.Report();
    }
    return counts;
}
