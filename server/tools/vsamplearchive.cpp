/*
 * Builds sample content entirely in memory and puts it into an archive through the archive's own
 * public calls, so that folders, versions and rights come about as they would for a real caller.
 * The byte makers (text, RTF, HTML, CSV, BMP, PCX) return complete files; a Sample object turns
 * such bytes into a temporary file, then into a committed version of a document. Fill works in a
 * fixed order: users, folders, documents, value lists, groups, security classes and at last a note
 * for each user who has a personal folder. FillOrders separately adds what is needed for orders
 * and publishes the new ids as constants.
 */
#include "vsamplearchive.h"

#include "varchive.h"
#include "vcp1251.h"
#include "vfilewriter.h"
#include "vsamplepdf.h"
#include "vio.h"

#include <QDir>
#include <QFile>

namespace {

// Binds an archive to the caller in whose name everything is created. It holds the archive by
// reference, so the archive must outlive it.
struct Sample
{
    VArchive &archive;
    VCaller caller;
    int counter = 0;

    int32_t Folder(int32_t parent, const QString &name)
    {
        return archive.CreateFolder(parent, name, caller).id;
    }

    // Takes the same path as a client's upload: the bytes go to a file in the upload folder, and
    // CommitUpload then makes that file the content. The document must exist already. A failed
    // write throws before anything is committed.
    void Upload(int32_t document, const QByteArray &bytes, bool first, const QString &comment)
    {
        // The counter keeps names apart within one Sample: sample-1, sample-2 and so on. Another
        // Sample starts again at sample-1, so uploads have to run one after another, as they do
        // here.
        const QString temp = QDir(archive.UploadFolder()).filePath(QStringLiteral("sample-%1").arg(++counter));
        if (!VFileWriter::WriteFile(temp, bytes, VWriteDurability::Flushed))
            throw std::runtime_error("cannot write a sample file");
        VArchiveUpload upload;
        upload.documentId = document;
        upload.tempPath = temp;
        upload.size = bytes.size();
        // Size and checksum are taken from the bytes in memory, so they describe exactly what was
        // handed to the write above.
        upload.crc = CalcCRC32(bytes.constData(), bytes.size(), 0);
        upload.fileTime = QDateTime::currentDateTimeUtc();
        upload.comment = comment;
        upload.firstFile = first;
        archive.CommitUpload(upload, caller);
    }

    // One document with one file per version, the last one active.
    int32_t Document(int32_t folder, const QString &name, const QString &extension, const QList<QByteArray> &versions,
                     int32_t category = 0, const QString &regNo = QString(), const QString &correspondent = QString())
    {
        VArchiveDocument given;
        given.folderId = folder;
        given.name = name;
        given.extension = extension;
        given.category = category;
        given.regNo = regNo;
        given.correspondent = correspondent;
        // Only categories 1 and 2 get a kind; the default 0 leaves it empty. Both words also stand
        // in the value list of document kinds that Fill sets, and should stay equal to it.
        given.docKind = category == 1 ? QStringLiteral("Письмо") : category == 2 ? QStringLiteral("Ответ") : QString();
        const int32_t id = archive.CreateDocument(given, caller).id;
        // The document is created without a file, so its first upload is marked as the first file
        // and has no comment. With three versions the later ones are commented "Правка 1" and
        // "Правка 2". An empty list leaves the document without any file.
        for (qsizetype i = 0; i < versions.size(); ++i)
            Upload(id, versions[i], i == 0, i == 0 ? QString() : QStringLiteral("Правка %1").arg(i));
        return id;
    }
};

QByteArray Text1251(const QString &text)
{
    // The copy is needed because replace changes the string in place. Texts must come with bare
    // line feeds: one that already had CR LF would end up with CR CR LF.
    return VCp1251::FromUnicode(QString(text).replace(QLatin1Char('\n'), QLatin1String("\r\n")));
}

// Produces RTF that is pure ASCII: letters outside ASCII become escapes in the code page that the
// header declares, so the header's 1251 and the conversion below must change together.
QByteArray Rtf(const QString &text)
{
    QByteArray out("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\f0\\fs24 ");
    for (const QChar c : text) {
        // A line feed is tested first, since it would otherwise pass through as a plain byte,
        // which RTF ignores. Bytes from 0x80 up always give two hex digits, as the escape
        // requires: П is 0xCF and becomes \'cf. Backslash and braces are RTF syntax and need a
        // backslash in front.
        const unsigned char byte = VCp1251::CharToByte(c.unicode());
        if (c == QLatin1Char('\n'))
            out += "\\par\r\n";
        else if (byte >= 0x80)
            out += "\\'" + QByteArray::number(byte, 16);
        else if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += '\\' + QByteArray(1, char(byte));
        else
            out += char(byte);
    }
    return out + "\\par\r\n}";
}

QByteArray Html(const QString &title, const QString &body)
{
    // Both values are filled in by one arg call, so a "%2" inside the title would not be taken for
    // a placeholder. They go in as they are, so any markup characters in them act as markup.
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                          "<body><h1>%1</h1><p>%2</p></body></html>\n")
        .arg(title, body)
        .toUtf8();
}

QByteArray Csv(int rows)
{
    QString text = QStringLiteral("Номер;Наименование;Количество;Цена\n");
    // Row 1 reads "1;Позиция 1;3;101,50". The decimal comma is possible because the fields are
    // separated by semicolons. A different row count gives a different file, which is how Fill
    // gets two versions of one table.
    for (int i = 1; i <= rows; ++i)
        text += QStringLiteral("%1;Позиция %1;%2;%3,50\n").arg(i).arg(i * 3).arg(100 + i);
    return Text1251(text);
}

// Writes the lowest size bytes of value, least significant first, as both picture formats store
// numbers: 320 in two bytes is 40 01 in hex. The range must already lie within the array.
void PutLe(QByteArray &bytes, qsizetype at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A 24-bit BMP of a colour gradient, as a scanner would leave it.
QByteArray Bmp(int width, int height)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets (15 +
    // 3) / 4 * 4 = 16.
    const int stride = (width * 3 + 3) / 4 * 4;
    // 54 bytes are the 14-byte file header and the 40-byte info header, so pixels start at 54.
    // Fields not set below stay zero, which among others means no compression; the padding bytes
    // stay zero too.
    QByteArray bytes(54 + stride * height, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLe(bytes, 2, uint32_t(bytes.size()), 4);
    PutLe(bytes, 10, 54, 4);
    PutLe(bytes, 14, 40, 4);
    PutLe(bytes, 18, uint32_t(width), 4);
    PutLe(bytes, 22, uint32_t(height), 4);
    PutLe(bytes, 26, 1, 2);
    PutLe(bytes, 28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A positive height means that rows are stored from the bottom up, so y = 0, the top
            // of the picture, goes into the last row.
            const qsizetype at = 54 + qsizetype(height - 1 - y) * stride + 3 * x;
            bytes[at] = char(255 * y / height);         // blue
            bytes[at + 1] = char(128);                  // green
            bytes[at + 2] = char(255 * x / width);      // red
        }
    return bytes;
}

// An 8-bit PCX of grey bands with its 256-colour palette.
QByteArray Pcx(int width, int height)
{
    // The PCX header has a fixed 128 bytes. It stores the last column and row, not the size, so a
    // width of 320 is written as 319. The line length at 66 has to be even in this format, so
    // width should be even.
    QByteArray bytes(128, '\0');
    bytes[0] = 10;
    bytes[1] = 5;
    bytes[2] = 1;
    bytes[3] = 8;
    PutLe(bytes, 8, uint32_t(width - 1), 2);
    PutLe(bytes, 10, uint32_t(height - 1), 2);
    bytes[65] = 1;
    PutLe(bytes, 66, uint32_t(width), 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char index = (x / 16 + y / 16) % 2 ? 40 : 220;
            // 0xC1 announces a run of one pixel. A byte with its two top bits set is read as a run
            // length, so index 220 (0xDC) could not stand alone; index 40 could, but is written
            // the same way for simplicity.
            bytes += char(0xC1);
            bytes += char(index);
        }
    // The value 12 marks the palette, which readers look for 769 bytes before the end of the file.
    // Nothing may therefore be added after the 256 colour triples.
    bytes += char(12);
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
        bytes += char(i);
        bytes += char(255 - i / 2);
    }
    return bytes;
}

} // namespace

namespace VSampleArchive {

// Meant for a freshly created archive: the user list must not be empty, and its first entry is
// taken for the administrator, in whose name the shared content is made.
void Fill(VArchive &archive, const QString &userPassword)
{
    archive.AddUser(QStringLiteral("ivanov"), userPassword,
                                           QStringLiteral("Иванов Иван Иванович"), false);
    archive.AddUser(QStringLiteral("petrova"), userPassword, QStringLiteral("Петрова Анна Сергеевна"), false);
    const auto admin = archive.Users().constFirst();
    Sample sample{archive, VCaller{admin.id, true}};

    const int32_t root = archive.RootFolder();
    const int32_t incoming = sample.Folder(root, QStringLiteral("Входящие"));
    const int32_t outgoing = sample.Folder(root, QStringLiteral("Исходящие"));
    const int32_t orders = sample.Folder(root, QStringLiteral("Приказы"));
    const int32_t contracts = sample.Folder(root, QStringLiteral("Договоры"));
    const int32_t contracts2024 = sample.Folder(contracts, QStringLiteral("2024"));
    sample.Folder(contracts, QStringLiteral("2025"));

    sample.Document(incoming, QStringLiteral("Запрос о поставке оборудования"), QStringLiteral(".txt"),
                    {Text1251(QStringLiteral("Просим сообщить сроки поставки оборудования.\nС уважением, ООО «Север»."))},
                    1, QStringLiteral("1"), QStringLiteral("ООО «Север»"));
    sample.Document(incoming, QStringLiteral("Письмо министерства"), QStringLiteral(".rtf"),
                    {Rtf(QStringLiteral("О предоставлении отчётности за квартал.\nСрок — до 15 числа."))}, 1,
                    QStringLiteral("2"), QStringLiteral("Министерство"));
    sample.Document(outgoing, QStringLiteral("Ответ ООО «Север»"), QStringLiteral(".txt"),
                    {Text1251(QStringLiteral("Черновик ответа.")),
                     Text1251(QStringLiteral("Сообщаем, что оборудование будет поставлено в марте."))},
                    2, QStringLiteral("1"), QStringLiteral("ООО «Север»"));
    sample.Document(orders, QStringLiteral("Приказ об отпусках"), QStringLiteral(".rtf"),
                    {Rtf(QStringLiteral("ПРИКАЗ\nУтвердить график отпусков.")),
                     Rtf(QStringLiteral("ПРИКАЗ\nУтвердить график отпусков на год.")),
                     Rtf(QStringLiteral("ПРИКАЗ\nУтвердить прилагаемый график отпусков на год."))});
    sample.Document(orders, QStringLiteral("Положение о документообороте"), QStringLiteral(".html"),
                    {Html(QStringLiteral("Положение о документообороте"),
                          QStringLiteral("Документы регистрируются в день поступления."))});
    sample.Document(contracts2024, QStringLiteral("Спецификация к договору"), QStringLiteral(".csv"), {Csv(20), Csv(25)});
    sample.Document(contracts2024, QStringLiteral("Договор поставки"), QStringLiteral(".txt"),
                    {Text1251(QStringLiteral("ДОГОВОР ПОСТАВКИ № 14\nСтороны договорились о нижеследующем..."))});
    const int32_t scans = sample.Folder(root, QStringLiteral("Сканы"));
    sample.Document(scans, QStringLiteral("Скан накладной"), QStringLiteral(".bmp"), {Bmp(640, 400)});
    sample.Document(scans, QStringLiteral("Старый чертеж"), QStringLiteral(".pcx"), {Pcx(320, 240)});
    sample.Document(scans, QStringLiteral("Отчет за квартал"), QStringLiteral(".pdf"),
                    {VSamplePdf::Page({QStringLiteral("Отчет за квартал"),
                          QStringLiteral("Все поставки оборудования выполнены в срок."),
                          QStringLiteral("Договоров заключено: 14, исполнено: 12."),
                          QStringLiteral("Замечаний к работе канцелярии нет.")})});
    // The templates folder is not made here; the archive already has it.
    sample.Document(archive.TemplatesFolder(), QStringLiteral("Служебная записка"), QStringLiteral(".txt"),
                    {Text1251(QStringLiteral("СЛУЖЕБНАЯ ЗАПИСКА\n\nКому:\nОт кого:\nТекст:\n"))});

    archive.SetValueList(QStringLiteral("Вид документа"),
                         {QStringLiteral("Письмо"), QStringLiteral("Ответ"), QStringLiteral("Приказ"),
                          QStringLiteral("Договор"), QStringLiteral("Служебная записка")});
    archive.SetValueList(QStringLiteral("Место хранения"),
                         {QStringLiteral("Канцелярия"), QStringLiteral("Бухгалтерия"), QStringLiteral("Архив")});

    // Rights: the office reads and writes the public tree; orders and
    // templates are for reading; contracts belong to the accounts group.
    const VCaller &by = sample.caller;
    // The groups come after the users because members are looked up by user name.
    const int32_t office = archive.CreateSubject(true, QStringLiteral("Канцелярия"), 0, by);
    const int32_t accounts = archive.CreateSubject(true, QStringLiteral("Бухгалтерия"), 0, by);
    archive.AddMember(office, archive.FindSubject(QStringLiteral("ivanov")), by);
    archive.AddMember(accounts, archive.FindSubject(QStringLiteral("petrova")), by);

    const int32_t readOnly = archive.CreateSecurityClass(QStringLiteral("Только чтение"), by);
    const int32_t accountsOnly = archive.CreateSecurityClass(QStringLiteral("Бухгалтерия"), by);
    const int32_t officeWrites = archive.CreateSecurityClass(QStringLiteral("Приказы канцелярии"), by);
    // Each pass handles one right: the value doubles, 1, 2, 4 and so on, until it exceeds
    // VRight::All. A right added to that mask is thus covered without a change here, but counts as
    // a changing right unless it is added to the reading test.
    for (int32_t right = 1; right <= VRight::All; right <<= 1) {
        const bool reading = right == VRight::See || right == VRight::Open || right == VRight::ViewLog;
        VArchiveRightSet readers{{VArchive::kAdministratorsGroup, 1}};
        if (reading)
            readers.append({VArchive::kUsersGroup, 1});
        archive.SetClassRight(readOnly, right, readers, by);
        VArchiveRightSet writers = readers;
        // The office gets the changing rights on top of the readers' set, except for changing
        // rights themselves, which stays with the administrators in all three classes.
        if (!reading && right != VRight::ChangeRights)
            writers.append({office, 1});
        archive.SetClassRight(officeWrites, right, writers, by);
        // This set starts afresh instead of from readers, because readers may contain the group of
        // all users, and the contracts are not meant for them.
        VArchiveRightSet own{{VArchive::kAdministratorsGroup, 1}};
        if (right != VRight::ChangeRights)
            own.append({accounts, 1});
        archive.SetClassRight(accountsOnly, right, own, by);
    }
    // Classes are attached only after the loop has filled them, so no folder is ever under a class
    // with half its rights.
    archive.SetObjectClass(VWorkLogRef::Folder(orders), officeWrites, by);
    archive.SetObjectClass(VWorkLogRef::Folder(archive.TemplatesFolder()), readOnly, by);
    archive.SetObjectClass(VWorkLogRef::Folder(contracts), accountsOnly, by);

    // Covers the administrator and every other user present at this point. A user without a
    // personal folder is skipped. The note is created under the user's own identity, not the
    // administrator's, hence a new Sample each time.
    for (const VArchiveUser &user : archive.Users()) {
        const int32_t personal = archive.FindFolderByName(user.homeFolder, QStringLiteral("Личное"));
        if (personal == -1)
            continue;
        Sample own{archive, VCaller{user.id, user.isAdmin}};
        own.Document(personal, QStringLiteral("Заметки"), QStringLiteral(".txt"),
                     {Text1251(QStringLiteral("Личные заметки пользователя %1.").arg(user.fullName.isEmpty() ? user.name : user.fullName))});
    }
}

// Like Fill, relies on the first listed user being the administrator. The folder "Заказы" made
// here is separate from the "Приказы" of Fill.
void FillOrders(VArchive &archive, const QString &userPassword)
{
    const auto admin = archive.Users().constFirst();
    const VCaller by{admin.id, true};
    Sample sample{archive, by};
    const int32_t root = archive.RootFolder();
    const int32_t orders = sample.Folder(root, QStringLiteral("Заказы"));
    const int32_t done = sample.Folder(orders, QStringLiteral("Выполненные заказы"));
    const int32_t transport =
        archive.AddUser(QStringLiteral("dispatcher"), userPassword, QStringLiteral("Диспетчер автотранспорта"), false);
    const int32_t courier =
        archive.AddUser(QStringLiteral("courier"), userPassword, QStringLiteral("Диспетчер курьерской службы"), false);
    // The ids are known only once the folders and users exist, so the constants come last. They
    // are stored as decimal text: id 12 becomes "12".
    const QList<QPair<const char *, int32_t>> constants = {
        {"OrdersFolderId", orders}, {"DoneOrdersFolderId", done},
        {"TransportDispatcherId", transport}, {"CourierDispatcherId", courier},
    };
    for (const auto &[name, value] : constants)
        archive.SetConstant(QLatin1String(name), QString::number(value), by);
}

} // namespace VSampleArchive
