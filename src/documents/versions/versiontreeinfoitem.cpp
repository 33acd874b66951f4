/*
 * Builds the rows of a document's versions list and carries out their commands. CreateNode claims
 * a version in the tree, reads its record through Init, composes the caption and hands the item
 * over; LoadChildren then calls CreateNode again for the successors. The shared VVersionTree tells
 * which versions follow another, which have nodes and which one is active. The commands that
 * change versions go through the server session and show a message when they fail, while one
 * constant table feeds the columns and their titles.
 */
#include "versiontreeinfoitem.h"

#include "vaskuser.h"
#include "vdocmanipulator.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"
#include "vlistcolumns.h"
#include "vserversession.h"
#include "vsizetext.h"
#include "vstringtable.h"
#include "vversiontree.h"

#include <QDateTime>

#include <array>

namespace {

// A title may hold a caption and a tooltip separated by '@'; TitlePart splits them, and a title
// without '@' serves as both.
struct VersionColumn
{
    const char16_t *title;
    int32_t id;
    int32_t kind;
    int32_t width;
    int32_t alignment;
    int32_t shown;
};

// {title, column id, kind (2 text, 3 number, 4 date), width, alignment (1 right), shown}
constexpr std::array<VersionColumn, VersionTreeInfoItem::kColumnCount> kColumns = {{
    {u"Автор@Автор документа", 240, 2, 90, 0, 1},
    {u"Версия@Активная версия документа", 2, 3, 30, 1, 1},
    {u"Комментарии к версии@Комментарии к версии", 20, 2, 200, 0, 1},
    {u"Изменен@Дата модификации активной версии документа", 5, 4, 80, 0, 1},
    {u"Размер@Размер файла документа", 7, 3, 60, 1, 1},
    {u"Название@Название документа", 1, 2, 200, 0, 0},
    {u"Распознавание@Текущее состояние распознавания", 40, 2, 200, 0, 0},
    {u"Держатель@Пользователь, занявший документ", 3, 2, 90, 0, 0},
    {u"Тип файла@Тип файла документа", 8, 2, 200, 0, 1},
    {u"Страниц", 22, 3, 100, 1, 0},
    {u"Параграфов", 23, 3, 100, 1, 0},
    {u"Символов", 24, 3, 100, 1, 0},
    {u"Слов", 25, 3, 100, 1, 0},
    {u"Строк", 26, 3, 100, 1, 0},
    {u"Намерения", 94, 2, 100, 0, 0},
    {u"Дата возврата", 96, 4, 80, 0, 0},
    {u"Комментарии@Краткий комментарии к документу", 19, 2, 200, 0, 0},
    {u"Рабочий каталог@Рабочий каталог документа", 11, 2, 160, 0, 0},
    {u"Вид документа", 81, 2, 70, 0, 0},
    {u"Корреспондент", 82, 2, 70, 0, 0},
    {u"Дата корреспондента", 83, 4, 70, 0, 0},
    {u"Рег. № корреспондента", 84, 2, 70, 0, 0},
    {u"Рег. №", 85, 2, 70, 0, 0},
    {u"Страниц", 86, 3, 70, 1, 0},
    {u"Копий", 87, 3, 70, 1, 0},
    {u"Ответ на рег. №", 88, 2, 70, 0, 0},
    {u"Место хранения", 89, 2, 70, 0, 0},
    {u"Ответ рег. №", 90, 2, 70, 0, 0},
    {u"Дата ответа", 91, 4, 70, 0, 0},
    {u"Направлен", 92, 2, 70, 0, 0},
    {u"Кодировка", 93, 2, 70, 0, 0},
    {u"Индексирован", 97, 3, 70, 1, 0},
}};

// Answers null for an id outside the set. The pointer leads into the constant table, so it stays
// valid.
const VersionColumn *FindColumn(int32_t columnId)
{
    for (const VersionColumn &column : kColumns) {
        if (column.id == columnId)
            return &column;
    }
    return nullptr;
}

QString TitlePart(int32_t columnId, int part)
{
    const VersionColumn *column = FindColumn(columnId);
    if (!column)
        return QString();
    const QString title = QString::fromUtf16(column->title);
    const qsizetype at = title.indexOf(u'@');
    if (at < 0)
        return title;
    // For "Размер@Размер файла документа" the '@' is at 6: part 0 takes the six characters before
    // it, any other part takes the text from position 7.
    return part == 0 ? title.left(at) : title.mid(at + 1);
}

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

VersionTreeInfoItem::~VersionTreeInfoItem() = default;

QString VersionTreeInfoItem::ColumnTitle(int32_t columnId)
{
    return TitlePart(columnId, 0);
}

QString VersionTreeInfoItem::ColumnTooltip(int32_t columnId)
{
    return TitlePart(columnId, 1);
}

QString VersionTreeInfoItem::CommentFirstLine(const QString &comment)
{
    QString line;
    bool breakSeen = false;
    // A break is only remembered until more text follows, so a trailing one adds no dots.
    // "\r\nab\ncd" skips the leading breaks, collects "ab", and at 'c' appends "..." and stops,
    // giving "ab..."; "ab\n" gives just "ab".
    for (const QChar c : comment) {
        if (c == u'\r' || c == u'\n') {
            breakSeen = true;
            continue;
        }
        if (breakSeen && !line.isEmpty()) {
            line += QStringLiteral("...");
            break;
        }
        breakSeen = false;
        line += c;
    }
    return line;
}

int VersionTreeInfoItem::Init(VVersionTree *tree, VVersionTreeNode *parent, int32_t version)
{
    m_tree = tree;
    m_parentVersionNode = parent;
    m_version = version;
    // A placeholder: CreateNode replaces it with the text of BuildNodeText once the record and the
    // comment are there.
    m_name = QStringLiteral("name");
    VRequestStatus status;
    VDocumentRecord record;
    if (!tree || !tree->ReadRecord(version, record, status)) {
        ShowError(status.GetText());
        return 0;
    }
    SetRecord(record);
    return 1;
}

VVersionTreeNode *VersionTreeInfoItem::CreateNode(VVersionTree &tree, VVersionTreeNode *parent, int32_t version,
                                                  int32_t chainChild)
{
    if (tree.HasNodeFor(version))
        return nullptr;
    // The claim comes before the record is read and before LoadChildren goes deeper, so the check
    // above can stop a second node for this version if the parent links lead back to it.
    tree.ClaimVersion(version);
    auto item = std::make_unique<VersionTreeInfoItem>();
    if (!item->Init(&tree, parent, version))
        return nullptr;
    // Moving the unique_ptr below passes ownership to the tree but leaves the object where it is,
    // so raw still reaches it. After a failed insertion the item may be gone, and raw must not be
    // used.
    VersionTreeInfoItem *raw = item.get();
    // The chain child is this version's only successor and gets its row beside this one, under the
    // same parent. It has to be set before LoadChildren, which leaves that child out.
    raw->m_chainChild = chainChild;
    if (const VVersionRecord *entry = tree.FindVersion(version))
        raw->m_comment = entry->GetText();
    // Needs the record from Init and the comment set just above, since both go into the caption.
    raw->m_name = raw->BuildNodeText();
    VVersionTreeNode *node = parent ? tree.InsertVersion(parent, false, std::move(item))
                                    : tree.InsertRootVersion(std::move(item));
    if (!node)
        return nullptr;
    raw->m_treeNode = node;
    const int32_t number = raw->m_record.GetVersion();
    raw->m_bold = number == tree.ActiveVersion() ? 1 : 0;
    // A marked version of -1 means that none is marked.
    raw->m_grey = tree.MarkedVersion() != -1 && tree.MarkedVersion() == number ? 1 : 0;
    if (number == tree.ActiveVersion() || number == 1)
        raw->m_flags |= FlagRoot;
    // Counts the successors that belong under this row. With the single child 3 as chain child the
    // count drops from 1 to 0, and LoadChildren is not called.
    int own = int(tree.Children(version).size());
    if (chainChild != 0)
        --own;
    if (own > 0)
        raw->LoadChildren();
    return node;
}

int VersionTreeInfoItem::LoadChildren()
{
    if (!m_tree || !m_treeNode)
        return 0;
    // A run of versions that each have a single successor lies flat under
    // this row; the walk ends at a version that already has a node, so a
    // cycle in the parent links cannot keep it going.
    int created = 0;
    // Example: 1 is followed by 2, 2 by 3, and 3 by both 4 and 5. Starting at 1, the walk creates
    // 2 with chain child 3, then 3 with none, both directly under 1. Creating 3 loads 4 and 5
    // beneath it, and the walk ends at 3 because it has two children.
    int32_t current = m_version;
    bool first = true;
    for (;;) {
        QList<int32_t> children = m_tree->Children(current);
        // Only the starting row leaves out its chain child, which the caller's walk places;
        // further steps need the full list to follow the run.
        if (first && m_chainChild != 0)
            children.removeAll(m_chainChild);
        first = false;
        if (children.size() != 1)
            break;
        const int32_t child = children.first();
        if (m_tree->HasNodeFor(child))
            break;
        const QList<int32_t> grandChildren = m_tree->Children(child);
        const int32_t childChain = grandChildren.size() == 1 ? grandChildren.first() : 0;
        if (CreateNode(*m_tree, m_treeNode, child, childChain))
            ++created;
        // The walk moves on even when no node was made, so one unreadable version does not hide
        // its successors.
        current = child;
    }
    // Nothing was laid flat, as when this version branches: each direct child gets its own node
    // here, without a chain child, and loads its own successors.
    if (created == 0) {
        for (const int32_t child : m_tree->Children(m_version)) {
            if (child != m_chainChild)
                CreateNode(*m_tree, m_treeNode, child, 0);
        }
    }
    m_flags |= FlagChildrenLoaded;
    return 1;
}

// Clears only the flag; the child nodes already in the tree are not removed here.
int VersionTreeInfoItem::Invalidate()
{
    m_flags &= ~FlagChildrenLoaded;
    return 1;
}

QString VersionTreeInfoItem::CellText(int32_t columnId)
{
    VDocumentCell cell;
    const VDocumentCellSources sources = m_tree ? m_tree->CellSources() : VDocumentCellSources();
    BuildDocumentCell(columnId, *this, sources, cell);
    return cell.text;
}

// Starts with the number and two spaces, "В.3  " for version 3, then adds user, modification time,
// size and the comment's first line. It reads m_record and m_comment, so both must be set before
// the call.
QString VersionTreeInfoItem::BuildNodeText()
{
    QString text = QStringLiteral("В.%1").arg(m_record.GetVersion());
    text += QStringLiteral("  ");
    text += CellText(VDocColumn::VersionUser);
    text += u' ';
    text += CellText(VDocColumn::Modified);
    text += u' ';
    text += FormatByteCount(m_record.GetSize(), true);
    if (!m_comment.isEmpty())
        text += CommentFirstLine(m_comment);
    return text;
}

QString VersionTreeInfoItem::GetColumnText(int32_t columnId)
{
    // The comment comes from the tree's version entry and is kept in m_comment, so this column
    // bypasses the cell builder.
    if (columnId == VDocColumn::VersionComment)
        return CommentFirstLine(m_comment);
    return CellText(columnId);
}

int VersionTreeInfoItem::SetupColumns(ListColumns &columns)
{
    RegisterColumnTitles();
    // Clearing first lets a repeated call replace the set instead of doubling it.
    columns.m_columns.clear();
    for (size_t i = 0; i < kColumns.size(); ++i) {
        const VersionColumn &c = kColumns[i];
        // The title id follows the position in the table, not the column id: "Размер" at index 4
        // gets 61854. Reordering the table therefore moves the titles' ids as well.
        columns.m_columns.append(
            ColumnDescriptor{c.kind, kTitleStringBase + int32_t(i), c.id, c.width, c.alignment, c.shown});
    }
    return 1;
}

void VersionTreeInfoItem::RegisterColumnTitles()
{
    // The column chooser and the header read captions by string id, as for
    // every list; the version columns bring their own.
    for (size_t i = 0; i < kColumns.size(); ++i) {
        // A string already stored under the id is kept, so calling this again changes nothing. The
        // whole title goes in, with its '@' part.
        if (!HasResString(kTitleStringBase + int(i)))
            SetResString(kTitleStringBase + int(i), QString::fromUtf16(kColumns[i].title));
    }
}

// A negative m_icon means not looked up yet. Without a tree or an item list the answer is 0, but
// that is not stored, so a later call tries again.
int VersionTreeInfoItem::GetImageIndex()
{
    if (m_icon < 0 && m_tree && m_tree->ItemList())
        m_icon = DocumentImageIndex(m_record, *m_tree->ItemList());
    return m_icon < 0 ? 0 : m_icon;
}

// Gives seconds since the Unix epoch in UTC. For an invalid date it answers 0 and leaves time
// untouched.
int VersionTreeInfoItem::GetVersionTime(int64_t &time)
{
    const QDateTime moment = m_record.GetModified().GetUtcTime();
    if (!moment.isValid())
        return 0;
    time = moment.toSecsSinceEpoch();
    return 1;
}

int VersionTreeInfoItem::FillTreeMenu(VItemMenu &menu)
{
    menu.items.append(VMenuNode::Separator());
    menu.items.append(VMenuNode::Command(QString(), 32781));
    menu.items.append(VMenuNode::Separator());
    menu.items.append(VMenuNode::Command(QStringLiteral("Поля..."), 32819));
    return 1;
}

int VersionTreeInfoItem::MakeActiveVersion()
{
    VServerSession *session = Session();
    VRequestStatus status;
    if (!session) {
        // The missing session is written into the status so that both failures share the message
        // below.
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    } else if (session->SetActiveVersion(m_tree ? m_tree->Document() : m_record.GetHDoc(), GetVersionNumber(),
                                         status)) {
        if (m_tree)
            m_tree->NotifyActiveChanged(GetVersionNumber());
        return 1;
    }
    ShowError(FormatText(QStringLiteral("Не могу сделать данную версию активной.\n%s"), {status.GetText()}));
    return 0;
}

// Asks the server instead of using the tree's ActiveVersion, which may be older. The result 0
// stands for no session or a failed read.
int VersionTreeInfoItem::QueryActiveVersion()
{
    VServerSession *session = Session();
    VDocumentRecord record;
    VRequestStatus status;
    const int32_t hDoc = m_tree ? m_tree->Document() : m_record.GetHDoc();
    if (!session || !session->GetDocumentInfo(hDoc, 0, record, status))
        return 0;
    return record.GetVersion();
}

// The first version and undeletable ones are refused before the server is asked. Success only
// returns 1: the row and its node are not removed here.
int VersionTreeInfoItem::Delete()
{
    if (IsUndeletable() || GetVersionNumber() == 1) {
        ShowError(QStringLiteral("Не могу удалить версию документа!"));
        return 0;
    }
    VServerSession *session = Session();
    VRequestStatus status;
    if (!session)
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    else if (session->DeleteVersion(m_tree ? m_tree->Document() : m_record.GetHDoc(), GetVersionNumber(), status))
        return 1;
    ShowError(QStringLiteral("Не могу удалить версию документа\r\n") + status.GetText());
    return 0;
}

QString VersionTreeInfoItem::GetDeleteQuestion()
{
    m_question = FormatText(QStringLiteral("Вы действительно хотите удалить версию документа:\r\n{b}%s {n}?"), {m_name});
    return m_question;
}

int VersionTreeInfoItem::DoDefaultAction()
{
    VDocManipulator operation;
    // A copy, so changes OpenDocument may make to the record do not reach the row.
    VDocumentRecord record = m_record;
    // Tells OpenDocument whether this row is the active version; without a tree the number is
    // compared with 0.
    const int current = GetVersionNumber() == (m_tree ? m_tree->ActiveVersion() : 0) ? 1 : 0;
    return operation.OpenDocument(record, VDocManipulator::ModeView, current, 0) == 1 ? 2 : 0;
}
