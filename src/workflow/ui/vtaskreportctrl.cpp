// Assignment rows on the report control.

#include "vtaskreportctrl.h"

#include "varrivingrows.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdocumentrecord.h"
#include "vserversession.h"
#include "vurl.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace {

// The pictures are drawn here: the program ships no icon files for them.
QPixmap DrawIcon(int32_t icon)
{
    // An icon number without a case below gives a fully transparent picture, not a null one.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case VTaskIcon::HighPriority:
    case VTaskIcon::PriorityHeader:
    case 608:
    case 610: {
        const QColor colour = icon == VTaskIcon::HighPriority ? QColor(220, 0, 0) : QColor(90, 90, 90);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(QRectF(6.5, 2, 3, 8));
        painter.drawEllipse(QRectF(6.5, 11.5, 3, 3));
        break;
    }
    case VTaskIcon::LowPriority: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 90, 200));
        const QPointF arrow[] = {{8, 14}, {3, 8}, {6, 8}, {6, 2}, {10, 2}, {10, 8}, {13, 8}};
        painter.drawPolygon(arrow, 7);
        break;
    }
    case VTaskIcon::DocumentHeader:
    case VTaskIcon::DocumentAttached: {
        painter.setPen(QColor(60, 60, 60));
        painter.setBrush(icon == VTaskIcon::DocumentAttached ? QColor(255, 255, 210) : QColor(240, 240, 240));
        const QPointF page[] = {{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}};
        painter.drawPolygon(page, 5);
        painter.drawLine(QPointF(5.5, 6.5), QPointF(10.5, 6.5));
        painter.drawLine(QPointF(5.5, 9), QPointF(10.5, 9));
        painter.drawLine(QPointF(5.5, 11.5), QPointF(9, 11.5));
        break;
    }
    default:
        break;
    }
    return picture;
}

// The order here is the image index: Images() draws the pictures in this order and ImageIndex()
// searches it, so LowPriority is image 4. A new icon needs an entry here and a case in DrawIcon.
constexpr int32_t kIcons[] = {608, 610, VTaskIcon::PriorityHeader, VTaskIcon::HighPriority, VTaskIcon::LowPriority,
                              VTaskIcon::DocumentHeader, VTaskIcon::DocumentAttached};

} // namespace

VTaskReportCtrl::VTaskReportCtrl(QWidget *parent)
    : CReportCtrl(parent, 0x11A)
{
    // The list listens to its own notifications, which is how a double click comes back to
    // HandleWindowMessage.
    SetNotifyTarget(this);
    // Called later for cells that AddTaskRow and FinishListing deferred; it captures this, so it
    // is valid only as long as the list.
    SetCellBuilder([this](int row, int definition) { BuildTaskCell(row, definition); });
    SetImageList(&Images());
    // The numbers are the text colours that AddTaskRow puts on a row from TaskRowColour: 0 is red,
    // 1 is green.
    InsertColor(0, QColor(255, 0, 0));
    InsertColor(1, QColor(0, 180, 0));
}

VTaskReportCtrl::~VTaskReportCtrl()
{
    // The base empties the rows after this part is gone: it tells nobody.
    SetNotifyTarget(nullptr);
    // Done here, while the records that the rows point to still exist.
    DeleteAllItems();
}

intptr_t VTaskReportCtrl::OnReflectNotify(VReportNotifyInfo &info)
{
    if (info.code == RCN_SELECTIONCHANGED)
        emit SelectionChanged();
    return 0;
}

// The mouse codes come only to the notify target, which the list is itself.
VLResult VTaskReportCtrl::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto notify = ReadMessage<&kWmNotify>(id, wParam, lParam)) {
        // A double click outside the rows carries a negative row and is not passed on.
        if (notify->lParam && notify->lParam->code == RCN_LBUTTONDBLCLK && notify->lParam->row >= 0)
            emit DoubleClicked();
    }
    return 0;
}

const VImageList &VTaskReportCtrl::Images()
{
    // Drawn at the first call and then shared by all lists. Pixmaps need the running GUI
    // application, so this must not be called before it exists.
    static const VImageList images = [] {
        VImageList list;
        for (const int32_t icon : kIcons)
            list.images.append(DrawIcon(icon));
        return list;
    }();
    return images;
}

int VTaskReportCtrl::ImageIndex(int32_t icon)
{
    for (int i = 0; i < int(std::size(kIcons)); ++i) {
        if (kIcons[i] == icon)
            return i;
    }
    return -1;
}

// A column's index in this list is its definition number in the control as well. DefinitionOf,
// BuildTaskCell and the sorting all rely on the two staying equal, so m_columns may change only
// together with the inserted columns.
void VTaskReportCtrl::SetupColumns(const QList<VTaskColumnDef> &columns)
{
    DeleteAllColumns();
    m_columns = columns;
    for (int i = 0; i < int(columns.size()); ++i) {
        const VTaskColumnDef &column = columns.at(i);
        VReportColumnInfo info;
        // Align 1 is right, 2 is centre, and any other value is left.
        info.format = uint32_t(column.align == 1 ? HDF_RIGHT : column.align == 2 ? HDF_CENTER : HDF_LEFT) | HDF_STRING;
        info.width = column.width;
        info.caption = TaskColumnHeaderText(column);
        if (column.column == VTaskColumn::Percent) {
            info.minWidth = 50;
            info.maxWidth = 500;
        }
        const int32_t headerIcon = column.kind == VTaskColumnKind::PriorityIcon   ? VTaskIcon::PriorityHeader
                                   : column.kind == VTaskColumnKind::DocumentIcon ? VTaskIcon::DocumentHeader
                                                                                  : 0;
        if (headerIcon) {
            // The picture takes the place of the header text; the caption stays set.
            info.format = (info.format & ~HDF_STRING) | HDF_IMAGE;
            info.image = ImageIndex(headerIcon);
        }
        InsertColumn(i, info, i == int(columns.size()) - 1);
    }
    ShowDefaultColumns();
}

void VTaskReportCtrl::ShowDefaultColumns()
{
    // Positions count only shown columns: with definitions 0 and 2 shown and 1 hidden, 0 goes to
    // position 0 and 2 to position 1.
    DeactivateAllColumns();
    int position = 0;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (m_columns.at(i).shown)
            ModifyColumn(i, position++, TaskColumnHeaderText(m_columns.at(i)), m_columns.at(i).width);
    }
}

int VTaskReportCtrl::DefinitionOf(int32_t columnId) const
{
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (m_columns.at(i).column == columnId)
            return i;
    }
    return -1;
}

VTaskInfo *VTaskReportCtrl::TaskOfRow(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    // The row holds the bare address of a record owned by m_records. The pointer is good until
    // ClearTasks or DeleteTaskRow removes that record.
    return reinterpret_cast<VTaskInfo *>(GetItemData(row));
}

void VTaskReportCtrl::ClearTasks()
{
    // Rows go before the records they point to. The maps are keyed by record address and must be
    // emptied too, or a new record at a reused address would find an old document. A reading in
    // progress is not stopped here; ListTasks and ListEnded let go of it themselves.
    DeleteAllItems();
    m_records.clear();
    m_documents.clear();
    m_verdicts.clear();
    m_userNames.clear();
    m_builtWhileArriving.clear();
}

void VTaskReportCtrl::DeleteTaskRow(int row)
{
    // The address is read before the row goes, as it is the key for everything erased below. The
    // record itself is freed last.
    VTaskInfo *record = TaskOfRow(row);
    DeleteItem(row);
    m_documents.erase(record);
    m_verdicts.erase(record);
    std::erase_if(m_records, [record](const std::unique_ptr<VTaskInfo> &kept) { return kept.get() == record; });
}

// Rows are added to those already there; call ClearTasks first to replace them.
int VTaskReportCtrl::FillTaskList(const QList<VTaskInfo> &tasks, const QDateTime &now)
{
    BeginRows(now, int(tasks.size()));
    for (const VTaskInfo &task : tasks) {
        auto record = std::make_unique<VTaskInfo>(task);
        // The document is stored under the address of this copy. Moving the unique_ptr into
        // m_records later does not move the record, so the key stays right.
        LookUpDocument(*record);
        AddTaskRow(std::move(record));
    }
    UpdateScrollBars();
    return int(tasks.size());
}

// The reading calls back into this list: NextRecord supplies an empty record, RecordRead turns it
// into a row, RecordsArrived shows the new rows and ListEnded closes the list. The first rows come
// inside this call through ReadRecords, the others after Continue. While m_reading is set, cells
// are built without asking the server.
bool VTaskReportCtrl::ListTasks(const VTaskFilter &filter, VRequestStatus &status, const QDateTime &now)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    if (m_reading) {
        // What is still on its way is read and dropped; the rows of a list
        // the user no longer waits for go with it.
        m_reading.reset();
        unsetCursor();
        ClearTasks();
    }
    VTaskListReading::Receiver &receiver = *this;
    // Built apart from m_reading, so a refused query leaves the present rows in place, unless they
    // belonged to a list still arriving, which was dropped above.
    auto reading = std::make_unique<VTaskListReading>(*session, filter, receiver, status);
    if (!status.Succeeded())
        return false;
    m_reading = std::move(reading);
    ClearTasks();
    // The announced count only reserves room, and for no more than 65536 rows: a count of 200000
    // reserves 65536 and the list grows from there.
    BeginRows(now, std::min(m_reading->Count(), 1 << 16));
    try {
        // A screen of 40 rows still reads 256; only a screenful above 256 raises the number.
        m_reading->ReadRecords(std::max(ScreenfulOfRows(*this), kFirstRows));
    } catch (...) {
        // A broken connection is the application's to handle; the list is
        // left empty.
        m_reading.reset();
        // It may hold a record that was only partly read.
        m_nextTask.reset();
        ClearTasks();
        UpdateScrollBars();
        throw;
    }
    if (m_reading->AtEnd()) {
        // Cleared first, because FinishListing asks the server and builds cells in full, which the
        // list does only when m_reading is null. TasksListed is therefore emitted before this call
        // returns, and its receivers must be ready for that.
        m_reading.reset();
        FinishListing();
        return true;
    }
    // The rest arrives while the program goes on taking input.
    setCursor(Qt::BusyCursor);
    UpdateScrollBars();
    m_rowsOnPageFull = false;
    m_lastRowsShown.start();
    m_reading->Continue();
    return true;
}

VTaskInfo *VTaskReportCtrl::NextRecord()
{
    // A record handed out but never completed by RecordRead is handed out again. The list keeps
    // the ownership; the reading gets only the pointer.
    if (!m_nextTask)
        m_nextTask = std::make_unique<VTaskInfo>();
    return m_nextTask.get();
}

void VTaskReportCtrl::RecordRead()
{
    // The move leaves m_nextTask null, which makes NextRecord create a new record for the next
    // row.
    AddTaskRow(std::move(m_nextTask));
}

void VTaskReportCtrl::RecordsArrived()
{
    ShowArrivedRows(*this, m_rowsOnPageFull, m_lastRowsShown);
}

void VTaskReportCtrl::ListEnded(const VIOException *failure)
{
    // Gone when this returns; its own call returns right after.
    const std::unique_ptr<VTaskListReading> reading = std::move(m_reading);
    // m_reading is already null here, so receivers of TasksListed find IsListing() false and may
    // start another list.
    unsetCursor();
    if (failure) {
        m_nextTask.reset();
        ClearTasks();
        UpdateScrollBars();
        emit TasksListed(false);
        return;
    }
    FinishListing();
}

void VTaskReportCtrl::FinishListing()
{
    // The order matters: documents first, since cells and sort values read them; then the cells
    // built too early are deferred again; then the sort, which would otherwise use incomplete
    // values. The signal comes last, when rows and order are final.
    m_nextTask.reset();
    for (const std::unique_ptr<VTaskInfo> &record : m_records)
        LookUpDocument(*record);
    const std::vector<int> built = std::move(m_builtWhileArriving);
    m_builtWhileArriving.clear();
    // Rows whose cells were not built yet are still waiting from AddTaskRow and need nothing.
    for (const int row : built)
        DeferCells(row, AllCells());
    if (SortColumn() >= 0)
        SortItems(SortColumn(), SortDirection() != 0);
    UpdateScrollBars();
    viewport()->update();
    emit TasksListed(true);
}

void VTaskReportCtrl::BeginRows(const QDateTime &now, int count)
{
    // One moment serves both the row colours and the cell texts, so they cannot disagree within a
    // filling.
    m_now = now.isValid() ? now : QDateTime::currentDateTime();
    m_clock.emplace(m_now);
    ReserveItems(GetItemCount() + count);
    m_records.reserve(m_records.size() + size_t(count));
}

uint64_t VTaskReportCtrl::AllCells() const
{
    // Bit i stands for definition i: 12 columns give 0xFFF. Shifting a 64-bit value by 64 is
    // undefined, so 64 or more columns take all ones directly.
    return m_columns.size() >= 64 ? ~uint64_t(0) : (uint64_t(1) << m_columns.size()) - 1;
}

void VTaskReportCtrl::LookUpDocument(const VTaskInfo &task)
{
    VServerSession *session = VClientContext::CurrentSession();
    const int32_t hDoc = TaskDocumentHandle(task);
    // A record whose document is already held is not asked about again.
    if (hDoc <= 0 || !session || m_documents.count(&task))
        return;
    VDocumentRecord document;
    VRequestStatus status;
    // Code 402 leaves the row without a document and without a box; any other failure shows its
    // text, once for each record it happens to.
    if (session->GetDocumentInfo(hDoc, 0, document, status)) {
        m_documents.emplace(&task, document);
        // Read while filling, not while painting: a failure is told in a
        // box.
        if (DefinitionOf(VTaskColumn::DocVerdict) >= 0) {
            // Read whenever the set defines the column, even if it is hidden. SetupColumns must
            // therefore come before the filling, or no verdicts are kept.
            QString verdict;
            VRequestStatus verdictStatus;
            if (session->GetDocumentProperty(document.GetHDoc(), document.GetVersion(), TaskVerdictProperty(), verdict,
                                             verdictStatus))
                m_verdicts.emplace(&task, verdict);
            else
                AskUser(verdictStatus.GetText(), QString(), VMB::Ok | VMB::IconHand);
        }
    } else if (status.Code() != 402) {
        AskUser(status.GetText(), QString(), VMB::Ok);
    }
}

void VTaskReportCtrl::AddTaskRow(std::unique_ptr<VTaskInfo> record)
{
    // This reference and the address in itemData outlive the move below, since only the owning
    // pointer moves, not the record.
    const VTaskInfo &task = *record;
    const int row = AddItem();
    VReportItemInfo info;
    info.row = row;
    info.mask = RCIF_PARAM | RCIF_PREVIEWTEXT | RCIF_PREVIEWLINES | RCIF_ROWFLAGS;
    info.itemData = reinterpret_cast<intptr_t>(record.get());
    info.previewText = task.GetListText();
    info.previewLines = 3;
    switch (TaskRowStyle(task.GetState())) {
    case VTaskRowStyle::Bold: info.rowFlags = RCRF_BOLD; break;
    case VTaskRowStyle::Grey: info.rowFlags = RCRF_GRAYED; break;
    case VTaskRowStyle::GreyStruck: info.rowFlags = RCRF_GRAYED | RCRF_STRIKEOUT; break;
    case VTaskRowStyle::Plain: info.rowFlags = 0; break;
    }
    const int colour = TaskRowColour(task, *m_clock);
    // A negative colour leaves the mask bit out, and the row keeps the default text colour.
    if (colour >= 0) {
        info.mask |= RCIF_TEXTCOLOR;
        info.textColor = colour;
    }
    SetItem(info);
    m_records.push_back(std::move(record));
    // Every cell waits until it is painted, read or sorted: a long list
    // builds only the texts of the rows it shows.
    DeferCells(row, AllCells());
}

void VTaskReportCtrl::BuildTaskCell(int row, int definition)
{
    // While a list arrives, the row is noted for rebuilding in FinishListing. Comparing with the
    // last entry keeps the cells of one row, built one after another, to a single entry; a row
    // noted twice is merely deferred twice.
    const VTaskInfo *task = TaskOfRow(row);
    if (!task || definition < 0 || definition >= m_columns.size())
        return;
    // What is not at hand yet (the documents, the names, the report) comes
    // when the list is whole and the row is built again.
    if (m_reading && (m_builtWhileArriving.empty() || m_builtWhileArriving.back() != row))
        m_builtWhileArriving.push_back(row);
    const auto it = m_documents.find(task);
    const VDocumentRecord *document = it != m_documents.end() ? &it->second : nullptr;
    TaskColumnText(row, m_columns.at(definition).column, document);
}

bool VTaskReportCtrl::SortsByValue(int definition) const
{
    if (definition < 0 || definition >= m_columns.size())
        return false;
    const VTaskColumnDef &column = m_columns.at(definition);
    // DaysLeft is named by its column id so that it sorts by value whatever its kind.
    return column.kind == VTaskColumnKind::Date || column.kind == VTaskColumnKind::Number ||
           column.kind == VTaskColumnKind::PriorityIcon || column.column == VTaskColumn::DaysLeft;
}

int64_t VTaskReportCtrl::SortValue(int row, int definition) const
{
    const VTaskInfo *task = TaskOfRow(row);
    // The lowest number stands for a missing value throughout, so rows without a date come first
    // in ascending order.
    if (!task)
        return std::numeric_limits<int64_t>::min();
    const auto moment = [](const VServerTime &time) -> int64_t {
        const QDateTime utc = time.IsValid() ? time.GetUtcTime() : QDateTime();
        // Whole seconds since 1970 in UTC: midnight of 2 January 1970 gives 86400.
        return utc.isValid() ? utc.toSecsSinceEpoch() : std::numeric_limits<int64_t>::min();
    };
    switch (m_columns.at(definition).column) {
    case VTaskColumn::Priority: return task->GetPriority();
    case VTaskColumn::Issued: return moment(task->GetIssueTime());
    case VTaskColumn::Start: return moment(task->GetStartTime());
    case VTaskColumn::WorkHours: return task->GetWorkVolume();
    // An earlier deadline means fewer days left, so the deadline itself gives the right order for
    // both columns.
    case VTaskColumn::Deadline:
    case VTaskColumn::DaysLeft: return moment(task->GetDeadline());
    case VTaskColumn::Percent: return task->GetPercentDone();
    case VTaskColumn::Stored: return moment(task->GetStoreTime());
    case VTaskColumn::DocRegDate:
    case VTaskColumn::DocCorrespondentDate: {
        const auto it = m_documents.find(task);
        // Before FinishListing has looked the documents up, rows of an arriving list also end
        // here.
        if (it == m_documents.end())
            return std::numeric_limits<int64_t>::min();
        const VDocumentRecord &document = it->second;
        return moment(m_columns.at(definition).column == VTaskColumn::DocRegDate ? document.GetCreated()
                                                                                 : document.GetCorrespondentDate());
    }
    // A column that SortsByValue accepts but that has no case above gets equal values for all
    // rows; a new date or number column needs its own case.
    default: return 0;
    }
}

int VTaskReportCtrl::CompareItems(int column, int rowA, int rowB)
{
    if (!SortsByValue(column))
        return CReportCtrl::CompareItems(column, rowA, rowB);
    const int64_t a = SortValue(rowA, column);
    const int64_t b = SortValue(rowB, column);
    // Compared, not subtracted: the lowest int64_t minus 1 would overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool VTaskReportCtrl::MakeSortKeys(int column, VReportSortKeys &keys)
{
    // Must give the same answer as the test in CompareItems, so that both ways of sorting agree on
    // which columns go by value.
    if (!SortsByValue(column))
        return false;
    keys.byText = false;
    keys.numbers.resize(size_t(GetItemCount()));
    // Keys are indexed by row number, not by the position on screen.
    for (int row = 0; row < GetItemCount(); ++row)
        keys.numbers[size_t(row)] = SortValue(row, column);
    return true;
}

void VTaskReportCtrl::TaskColumnText(int row, int32_t columnId, const VDocumentRecord *document)
{
    VTaskInfo *task = TaskOfRow(row);
    const int definition = DefinitionOf(columnId);
    if (!task || definition < 0)
        return;
    VReportItemInfo info;
    info.row = row;
    info.column = definition;
    info.mask = RCIF_TEXT;
    // Each building of this cell costs one request, which is why cells are deferred. The fresh
    // record is copied over the old one in place, so its address, used as item data and as map
    // key, stays the same. If the request fails, the cell is left blank.
    if (columnId == VTaskColumn::Report) {
        // The report travels only with the single assignment; while a list
        // arrives it is asked for later.
        VServerSession *session = m_reading ? nullptr : VClientContext::CurrentSession();
        VTaskInfo fresh;
        QString text;
        QString report;
        VRequestStatus status;
        if (session && session->GetTask(VURL().MakeTask(task->GetId()), fresh, text, report, status)) {
            *task = fresh;
            info.text = report;
        }
    } else if (columnId == VTaskColumn::DocVerdict) {
        // No entry means no document, or a verdict that could not be read; the cell is then blank.
        const auto verdict = m_verdicts.find(task);
        info.text = verdict != m_verdicts.end() ? verdict->second : QString();
    } else {
        info.text = ::TaskCellText(columnId, *task, document, [this](int32_t id) { return UserNameOf(id); }, m_now);
    }
    if (columnId == VTaskColumn::Priority) {
        // A negative icon means that this priority has no picture.
        if (const int32_t icon = TaskPriorityIcon(task->GetPriority()); icon >= 0) {
            info.mask |= RCIF_IMAGE;
            info.image = ImageIndex(icon);
        }
    } else if (columnId == VTaskColumn::Document && task->GetDocument().IsSet()) {
        info.mask |= RCIF_IMAGE;
        info.image = ImageIndex(VTaskIcon::DocumentAttached);
    } else if (columnId == VTaskColumn::Percent) {
        info.mask |= RCIF_PROGRESS;
        // Only the bar is held to 0..100: a stored 130 draws as 100.
        info.progress = qBound(0, task->GetPercentDone(), 100);
    }
    SetItem(info);
}

QString VTaskReportCtrl::UserNameOf(int32_t userId)
{
    if (userId == 0)
        return QString();
    // Names are kept until ClearTasks, so a user who appears in many rows is looked up once.
    if (const auto kept = m_userNames.constFind(userId); kept != m_userNames.cend())
        return kept.value();
    VServerSession *session = VClientContext::CurrentSession();
    QString name;
    if (m_reading) {
        // Only what the cache keeps: a fetch now would wait for the list.
        VRequestStatus notAsked;
        // Stands in for the fetch the cache would make for a name it lacks: it fails at once, and
        // the cell stays blank until FinishListing has it built again.
        const auto refuse = [](QString &, VRequestStatus &status) {
            status.Set(-1, QString());
            return false;
        };
        if (!session || !session->AnswerCache().UserName(userId, name, notAsked, refuse))
            return QString();
    } else {
        name = GetTaskUserName(userId);
        // An empty answer is not remembered, so the next cell with this user asks again.
        if (name.isEmpty())
            return name;
    }
    m_userNames.insert(userId, name);
    return name;
}

QString VTaskReportCtrl::GetTaskUserName(int32_t userId)
{
    QString name;
    VServerSession *session = VClientContext::CurrentSession();
    if (userId == 0 || !session)
        return name;
    VRequestStatus status;
    // A failed request may have touched name; it is cleared so that failure gives an empty string.
    if (!session->GetUserNameCached(userId, name, status))
        name.clear();
    return name;
}

bool VTaskReportCtrl::CopySelectedTask(int row, VTaskInfo &target) const
{
    const VTaskInfo *task = TaskOfRow(row);
    if (!task)
        return false;
    target = *task;
    return true;
}

void VTaskReportCtrl::SelectNeighbourTask(int row, VTaskInfo &target) const
{
    // Neighbours are taken by position on screen, not by row number. With rows shown as 4, 2, 7,
    // the neighbour of 2 is 7; for 7 there is no next, so it is 2. A row that is not found leaves
    // target untouched, while a sole row gives an empty record.
    const int position = FindItem(row);
    if (position < 0)
        return;
    int neighbour = RowAt(position + 1);
    if (neighbour < 0)
        neighbour = RowAt(position - 1);
    if (neighbour >= 0)
        CopySelectedTask(neighbour, target);
    else
        target = VTaskInfo();
}

void VTaskReportCtrl::SelectTaskInList(const VTaskInfo &task)
{
    // An id of 0 names no assignment and leaves the selection alone, as does an id that no row
    // has.
    if (task.GetId().GetId() == 0)
        return;
    for (int row = 0; row < GetItemCount(); ++row) {
        const VTaskInfo *record = TaskOfRow(row);
        if (record && record->GetId() == task.GetId()) {
            // Selection and focus take the position on screen, while EnsureVisible takes the row
            // number; in a sorted list the two differ.
            const int position = FindItem(row);
            DeselectAllItems();
            SelectItems(position, position, 0);
            SetFocusedItem(position);
            EnsureVisible(row, false);
            return;
        }
    }
}

QList<int> VTaskReportCtrl::SelectedRows()
{
    QList<int> rows;
    // The search starts at -1 to include the first row, and a negative result ends it, so no
    // selection gives an empty list.
    for (int row = GetNextSelectedItem(-1); row >= 0; row = GetNextSelectedItem(row))
        rows.append(row);
    return rows;
}
