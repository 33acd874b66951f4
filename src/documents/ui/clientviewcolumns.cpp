#include "clientview.h"

#include "vaskuser.h"
#include "vcachedfilelookup.h"
#include "vdoclistcompare.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vdatetimetext.h"
#include "vfilenames.h"
#include "vformat.h"
#include "vmarkuptext.h"
#include "vserversession.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace {

// One column of the list: id, kind (6 to 9 the icon columns), width,
// alignment (0 left, 1 right, 2 centre), shown by default, caption.
struct ColumnRow
{
    int id;
    int type;
    int width;
    int align;
    bool shown;
    const char16_t *caption;
};

const ColumnRow kColumns[] = {
    {29, 8, 14, 2, true, u"Важность"},
    {28, 7, 17, 2, true, u"Составной"},
    {27, 6, 20, 2, true, u"Подписан"},
    {50, 9, 21, 2, true, u"Документ входит в поручение"},
    {80, 2, 70, 0, false, u"Категория"},
    {1, 2, 200, 0, true, u"Название"},
    {19, 2, 150, 0, true, u"Комментарии"},
    {10, 2, 70, 0, true, u"Состояние файла"},
    {2, 3, 30, 1, true, u"Версия"},
    {5, 4, 80, 0, true, u"Изменен"},
    {3, 2, 90, 0, true, u"Держатель"},
    {4, 2, 90, 0, true, u"Автор"},
    {8, 2, 150, 0, true, u"Тип файла"},
    {7, 3, 60, 1, true, u"Размер"},
    {40, 2, 200, 0, true, u"Распознавание"},
    {6, 4, 80, 0, false, u"Создан"},
    {21, 2, 200, 0, false, u"Описание"},
    {20, 2, 200, 0, false, u"Комментарии к версии"},
    {11, 2, 160, 0, false, u"Рабочий каталог"},
    {12, 2, 160, 0, false, u"Полное имя файла"},
    {18, 3, 100, 1, false, u"Стоимость"},
    {31, 4, 100, 0, false, u"Дата подписи"},
    {32, 2, 200, 0, false, u"Резолюция"},
    {33, 2, 100, 0, false, u"Автор подписи"},
    {22, 3, 100, 1, false, u"Страниц"},
    {23, 3, 100, 1, false, u"Параграфов"},
    {24, 3, 100, 1, false, u"Символов"},
    {25, 3, 100, 1, false, u"Слов"},
    {26, 3, 100, 1, false, u"Строк"},
    {34, 3, 100, 1, false, u"Байтов"},
    {35, 3, 100, 1, false, u"Слайдов"},
    {36, 3, 100, 1, false, u"Примечаний"},
    {37, 3, 100, 1, false, u"Скрытых слайдов"},
    {38, 3, 100, 1, false, u"Фрагментов мультимедиа"},
    {39, 2, 120, 0, false, u"Формат презентации"},
    {81, 2, 70, 0, false, u"Вид документа"},
    {82, 2, 70, 0, false, u"Корреспондент"},
    {83, 4, 70, 0, false, u"Дата корреспондента"},
    {84, 2, 70, 0, false, u"Рег. № корреспондента"},
    {85, 2, 70, 0, false, u"Рег. №"},
    {86, 3, 70, 1, false, u"Страниц"},
    {87, 3, 70, 1, false, u"Копий"},
    {88, 2, 70, 0, false, u"Ответ на рег. №"},
    {89, 2, 70, 0, false, u"Место хранения"},
    {90, 2, 70, 0, false, u"Ответ рег. №"},
    {91, 4, 70, 0, false, u"Дата ответа"},
    {92, 2, 70, 0, false, u"Направлен"},
    {93, 2, 70, 0, false, u"Кодировка"},
    {94, 2, 170, 0, false, u"Намерения"},
    {95, 4, 70, 0, false, u"Дата заема"},
    {96, 4, 70, 0, false, u"Дата возврата"},
    {9, 3, 100, 1, false, u"hDoc"},
    {97, 2, 70, 2, false, u"Индексирован"},
};
constexpr int kColumnTotal = int(sizeof(kColumns) / sizeof(kColumns[0]));

QString TimeText(const VServerTime &time)
{
    if (!time.IsValid())
        return QString();
    VTimeFields fields;
    fields.year = time.GetYear();
    fields.month = time.GetMonth();
    fields.day = time.GetDay();
    fields.hour = time.GetHour();
    fields.minute = time.GetMinute();
    fields.second = time.GetSecond();
    return FormatSystemTime(fields, true);
}

QString KindText(int32_t kind)
{
    switch (kind) {
    case 1: return QStringLiteral("Входящий");
    case 2: return QStringLiteral("Исходящий");
    case 3: return QStringLiteral("Внутренний");
    default: return QString();
    }
}

} // namespace

int ClientView::ColumnIdOf(int definition)
{
    return definition >= 0 && definition < kColumnTotal ? kColumns[definition].id : -1;
}

int ClientView::DefinitionOf(int columnId)
{
    for (int i = 0; i < kColumnTotal; ++i) {
        if (kColumns[i].id == columnId)
            return i;
    }
    return -1;
}

int ClientView::InsertColumns()
{
    DeleteAllColumns();
    for (int i = 0; i < kColumnTotal; ++i) {
        const ColumnRow &c = kColumns[i];
        VReportColumnInfo info;
        info.format = uint32_t(c.align) | HDF_STRING;
        info.width = c.width;
        info.caption = QString::fromUtf16(c.caption);
        InsertColumn(i, info, i == kColumnTotal - 1);
    }
    return kColumnTotal;
}

QString ClientView::GetEmptyText() const
{
    return m_currentFolder ? QStringLiteral("Папка не содержит документов") : QString();
}

int ClientView::ApplyColumnLayout()
{
    if (!m_currentFolder || LoadColumnLayout() == 0) {
        DeactivateAllColumns();
        int position = 0;
        for (int i = 0; i < kColumnTotal; ++i) {
            if (!kColumns[i].shown)
                continue;
            ModifyColumn(i, position++, QString::fromUtf16(kColumns[i].caption), kColumns[i].width);
        }
    }
    SetLayoutChanged(false);
    return 1;
}

int ClientView::GetItemText(int row, int definition, VDocListItem &item)
{
    if (definition < 0 || definition >= kColumnTotal)
        return 0;
    const int id = kColumns[definition].id;
    const VDocumentRecord &r = item.record;
    VServerSession *session = Session();
    const auto userName = [&](int32_t userId, QString &name) {
        if (userId == 0 || !session)
            return true;
        VRequestStatus status;
        if (!session->GetUserNameCached(userId, name, status)) {
            ShowError(status.GetText());
            return false;
        }
        return true;
    };
    const auto number = [](int32_t value) { return value == -1 ? QString() : QString::number(value); };
    QString text;
    int image = -1;
    switch (id) {
    case 1: {
        text = GetDocumentDisplayName(r.GetName(), r.GetExtension(), false);
        break;
    }
    case 2: text = QString::number(r.GetVersion()); break;
    case 3: if (!userName(r.GetHolderId(), text)) return 0; break;
    case 4: if (!userName(r.GetAuthorId(), text)) return 0; break;
    case 5: text = TimeText(r.GetModified()); break;
    case 6: text = TimeText(r.GetCreated()); break;
    case 7: text = FormatByteCount(r.GetSize()); break;
    case 11: text = r.GetWorkingDir(); break;
    case 12: GetCachedFilePath(&text, r.GetHDoc(), r.GetEdition()); break;
    case 18: text = QString::number(r.GetCost()); break;
    case 19: text = r.GetShortComment(); ReplaceLineBreaks(text); break;
    case 22: text = number(item.statistics.GetCount(VDocumentStatistics::Pages)); break;
    case 23: text = number(item.statistics.GetCount(VDocumentStatistics::Paragraphs)); break;
    case 24: text = number(item.statistics.GetCount(VDocumentStatistics::Characters)); break;
    case 25: text = number(item.statistics.GetCount(VDocumentStatistics::Words)); break;
    case 26: text = number(item.statistics.GetCount(VDocumentStatistics::Lines)); break;
    case 34: text = number(item.statistics.GetSizeInBytes()); break;
    case 35: text = number(item.statistics.GetCount(VDocumentStatistics::Slides)); break;
    case 36: text = number(item.statistics.GetCount(VDocumentStatistics::Notes)); break;
    case 37: text = number(item.statistics.GetCount(VDocumentStatistics::HiddenSlides)); break;
    case 38: text = number(item.statistics.GetCount(VDocumentStatistics::MultimediaClips)); break;
    case 39: text = item.statistics.GetPresentationFormat(); break;
    case 27:
        if (r.GetFlags() & 0x2) {
            QString signer;
            text = userName(item.signature.GetSignerId(), signer) ? QStringLiteral("Подписал: %1").arg(signer)
                                                                   : QStringLiteral("???");
        }
        break;
    case 28: if (r.GetFlags() & 0x1) text = QStringLiteral("Составной документ"); break;
    case 29: if (r.GetFlags() & 0x100) text = QStringLiteral("Важный документ"); break;
    case 31: if (r.GetFlags() & 0x2) text = TimeText(item.signature.GetTime()); break;
    case 32:
        if (r.GetFlags() & 0x2) {
            text = item.signature.GetText();
            ReplaceLineBreaks(text);
            item.signature.SetText(text);
        }
        break;
    case 33:
        if ((r.GetFlags() & 0x2) && !userName(item.signature.GetSignerId(), text))
            return 0;
        break;
    case 80: text = KindText(r.GetCategory()); break;
    case 81: text = r.GetDocKind(); break;
    case 82: text = r.GetCorrespondent(); break;
    case 83: text = TimeText(r.GetCorrespondentDate()); break;
    case 84: text = r.GetCorrespondentRegNo(); break;
    case 85: text = r.GetRegNo(); break;
    case 86: text = QString::number(r.GetPages()); break;
    case 87: text = QString::number(r.GetCopies()); break;
    case 88: text = r.GetReplyToRegNo(); break;
    case 89: text = r.GetStoragePlace(); break;
    case 90: text = r.GetReplyRegNo(); break;
    case 91: text = TimeText(r.GetReplyDate()); break;
    case 92: text = r.GetSentTo(); break;
    case 93: text = r.GetEncoding(); break;
    case 94: text = r.GetIntentions(); break;
    case 95: text = TimeText(r.GetLoanDate()); break;
    case 96: text = TimeText(r.GetReturnDate()); break;
    case 97: if (r.GetFlags() & 0x10000) text = QStringLiteral("да"); break;
    default: break;
    }
    VReportItemInfo info;
    info.row = row;
    info.column = definition;
    info.mask = RCIF_TEXT | RCIF_IMAGE;
    info.text = text;
    info.image = image;
    SetItem(info);
    return 1;
}

int ClientView::CompareItems(int column, int rowA, int rowB)
{
    if (column < 0 || column >= kColumnTotal)
        return 0;
    const VDocListItem *a = ItemOf(rowA);
    const VDocListItem *b = ItemOf(rowB);
    if (!a || !b)
        return 0;
    const int id = kColumns[column].id;
    if (VDocListCompare::KindOfColumn(id) != VDocListCompare::Kind::Text)
        return VDocListCompare::Compare(id, *a, *b, QString(), QString());
    return VDocListCompare::Compare(id, *a, *b, CReportCtrl::GetItemText(rowA, column),
                                    CReportCtrl::GetItemText(rowB, column));
}
