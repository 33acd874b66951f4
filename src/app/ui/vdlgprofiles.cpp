/*
 * Shows the connection profiles as a list and lets the user add, copy, edit and remove them. Each
 * row carries the array index of its profile, and this is the link through which the handlers
 * reach the data, since row order and array order differ. Adding and editing work on a copy that
 * enters the array only when the properties dialog is accepted. Removing empties the name and
 * leaves the entry in place, so the indexes in the other rows stay right. EditConnectionProfiles
 * surrounds this with loading and saving, and a cancelled dialog saves nothing.
 */
#include "vdlgprofiles.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgprofileproperties.h"
#include "vinifile.h"
#include "vprocessexit.h"
#include "vstringtable.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace {

const QString kCoords = QStringLiteral("Coords");

struct ColumnInfo
{
    const char *key;
    int defaultWidth;
    const char *title;
};

// The position in this table is the column number, and FillRow writes its texts in the same order.
// The loops over the columns count to a literal 4, so a new column must be added there as well.
const ColumnInfo kColumns[] = {
    {"UserProfilesNameWidth", 165, "Профиль"},
    {"UserProfilesLoginWidth", 100, "Пользователь"},
    {"UserProfilesServerWidth", 150, "Ресурс сервера"},
    {"UserProfilesWorkdirWidth", 150, "Рабочий каталог"},
};

// The pipe path is rebuilt on a copy, so the list shows the current server and resource without
// touching the profile. A socket profile gives server and port, as in "srv:4000"; any other type
// gives an empty text.
QString ServerText(const VConnectionProfile &profile)
{
    if (profile.ConnectType == VConnectionProfile::PipeConnection) {
        VConnectionProfile rebuilt = profile;
        rebuilt.BuildPipePath();
        return rebuilt.PipePath;
    }
    if (profile.ConnectType == VConnectionProfile::SocketConnection)
        return QStringLiteral("%1:%2").arg(profile.SocketServer).arg(uint32_t(profile.SocketPort));
    return QString();
}

} // namespace

// Both references must outlive the dialog. The array is changed while the dialog is open, not on
// OK, so the caller has to discard it after Cancel.
VDlgProfiles::VDlgProfiles(VConnectionProfileArray &profiles, int32_t &current, const QString &profilesIni,
                           QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_profiles(profiles)
    , m_current(current)
    , m_profilesIni(profilesIni)
{
    setWindowTitle(QStringLiteral("Профили пользователей"));
    resize(680, 300);

    m_list = new QTreeWidget(this);
    m_list->setGeometry(12, 12, 560, 276);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(16, 16));
    SetControlId(m_list, kListId);
    QStringList titles;
    for (const ColumnInfo &column : kColumns)
        titles << QString::fromUtf8(column.title);
    m_list->setHeaderLabels(titles);
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, VProfile::GetInt(m_profilesIni, kCoords, QString::fromLatin1(kColumns[c].key),
                                                   kColumns[c].defaultWidth));
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });

    const auto button = [this](const QString &text, int id, int y) {
        auto *b = new QPushButton(text, this);
        b->setGeometry(582, y, 86, 26);
        SetControlId(b, id);
        return b;
    };
    m_ok = button(QStringLiteral("Ok"), 1, 12);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(button(QStringLiteral("Отмена"), 2, 44), &QPushButton::clicked, this, &QDialog::reject);
    connect(button(QStringLiteral("Добавить"), kAddId, 92), &QPushButton::clicked, this, &VDlgProfiles::OnAdd);
    connect(button(QStringLiteral("Копировать"), kCopyId, 124), &QPushButton::clicked, this, &VDlgProfiles::OnCopy);
    connect(button(QStringLiteral("Изменить"), kEditId, 156), &QPushButton::clicked, this, &VDlgProfiles::OnEdit);
    connect(button(QStringLiteral("Удалить"), kDeleteId, 188), &QPushButton::clicked, this, &VDlgProfiles::OnDelete);
    button(QStringLiteral("Помощь"), kHelpButtonId, 262);

    for (int i = 0; i < m_profiles.size(); ++i) {
        // Removed profiles get no row, so row and index can part: if entry 0 is removed, entry 1
        // stands in row 0.
        if (m_profiles[i].ProfileName.isEmpty())
            continue;
        auto *row = new QTreeWidgetItem(m_list);
        FillRow(row, i);
    }
    if (QTreeWidgetItem *row = m_list->topLevelItem(m_current)) {
        m_list->setCurrentItem(row);
        row->setSelected(true);
    }
    m_list->setFocus();
}

void VDlgProfiles::FillRow(QTreeWidgetItem *row, int index)
{
    const VConnectionProfile &profile = m_profiles[index];
    // SelectedRow's callers read this index back to find the profile; the row's position cannot
    // replace it.
    row->setData(0, Qt::UserRole, index);
    row->setText(0, profile.ProfileName);
    row->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
    row->setText(1, profile.UserName);
    row->setText(2, ServerText(profile));
    row->setText(3, profile.WorkDir);
}

QTreeWidgetItem *VDlgProfiles::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void VDlgProfiles::SelectRow(QTreeWidgetItem *row)
{
    if (!row)
        return;
    m_list->clearSelection();
    m_list->setCurrentItem(row);
    row->setSelected(true);
}

// The profile is taken by value, so Cancel simply drops it. It goes to the end of the array but to
// the top of the list: with three profiles the new one gets index 3 and row 0, and no existing
// index shifts.
void VDlgProfiles::AddProfile(VConnectionProfile profile)
{
    VDlgProfileProperties properties(profile, m_profiles, -1, this);
    if (properties.exec() != QDialog::Accepted)
        return;
    m_profiles.append(profile);
    auto *row = new QTreeWidgetItem();
    m_list->insertTopLevelItem(0, row);
    FillRow(row, int(m_profiles.size()) - 1);
    SelectRow(row);
    m_ok->setFocus();
}

void VDlgProfiles::OnAdd()
{
    AddProfile(VConnectionProfile());
}

void VDlgProfiles::OnCopy()
{
    QTreeWidgetItem *row = SelectedRow();
    if (!row)
        return;
    VConnectionProfile copy = m_profiles[row->data(0, Qt::UserRole).toInt()];
    copy.ProfileName += QStringLiteral(" (копия)");
    // With no folder of its own, the copy is offered a proposed one instead of silently taking
    // over the original's. The name suffix keeps the copy past the duplicate check; a second copy
    // of the same profile must be renamed first.
    copy.WorkDir.clear();
    AddProfile(copy);
}

void VDlgProfiles::OnEdit()
{
    QTreeWidgetItem *row = SelectedRow();
    if (!row)
        return;
    const int index = row->data(0, Qt::UserRole).toInt();
    VConnectionProfile copy = m_profiles[index];
    // Passing the index keeps the profile's own name from being reported as a duplicate.
    VDlgProfileProperties properties(copy, m_profiles, index, this);
    if (properties.exec() != QDialog::Accepted)
        return;
    // The server or resource may have changed, so the path built from them is renewed before the
    // profile is stored.
    copy.BuildPipePath();
    m_profiles[index] = copy;
    FillRow(row, index);
    SelectRow(row);
    m_ok->setFocus();
}

void VDlgProfiles::OnDelete()
{
    QTreeWidgetItem *row = SelectedRow();
    if (!row)
        return;
    const int index = row->data(0, Qt::UserRole).toInt();
    const VConnectionProfile &profile = m_profiles[index];
    const QString folder = profile.WorkDir;
    if (!folder.isEmpty() && QDir(folder.trimmed()).exists()) {
        bool shared = false;
        // A folder that another named profile also uses is kept without asking. Removed profiles
        // do not count as users of it.
        for (int i = 0; i < m_profiles.size() && !shared; ++i)
            shared = i != index && !m_profiles[i].ProfileName.isEmpty()
                     && IsSameProfileFolder(m_profiles[i].WorkDir, folder);
        if (!shared) {
            const QString question = FormatText(QStringLiteral("Удалить каталог {b}%s{n} для профиля {b}%s{n}?"),
                                                {folder, profile.ProfileName});
            // Answering no keeps only the folder; the profile is removed either way. A yes deletes
            // the folder at once, before the list is saved.
            if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes)
                QDir(folder.trimmed()).removeRecursively();
        }
    }
    const int position = m_list->indexOfTopLevelItem(row);
    // takeTopLevelItem hands the row over to the caller, so it has to be deleted here.
    delete m_list->takeTopLevelItem(position);
    m_profiles[index].ProfileName.clear();
    const int count = m_list->topLevelItemCount();
    // Selects the row that moved up into the gap, or the new last one: of three rows, removing row
    // 0 selects row 0, and removing row 2 selects row 1. An emptied list leads straight to adding
    // a profile.
    if (count > 0)
        SelectRow(m_list->topLevelItem(position < count ? position : count - 1));
    else
        OnAdd();
}

// Returning true stops the list from handling the key itself; other keys go on to the base class.
bool VDlgProfiles::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert) {
            OnAdd();
            return true;
        }
        if (key == Qt::Key_Delete) {
            OnDelete();
            return true;
        }
    }
    return VHelpDialog::eventFilter(watched, event);
}

bool VDlgProfiles::ValidateAndSave()
{
    // Hands back the array index, not the row number. Without a selection the caller's value stays
    // as it was.
    if (QTreeWidgetItem *row = SelectedRow())
        m_current = row->data(0, Qt::UserRole).toInt();
    for (int c = 0; c < 4; ++c)
        VProfile::WriteString(m_profilesIni, kCoords, QString::fromLatin1(kColumns[c].key),
                              QString::number(m_list->columnWidth(c)));
    // The column widths are already stored at this point, even if an empty list makes OK fail.
    if (m_list->topLevelItemCount() > 0)
        return true;
    const int answer =
        AskUser(QStringLiteral("Отсутствует профиль пользователя. Вам предлагается настроить параметры подключения "
                               "к серверу \"Tessivo\".\r\n\r\nНастроить - настроить параметры\r\nПролистать - "
                               "выбрать каталог с существующими настройками\r\nОтмена - отменить операцию"),
                QString(), VMB::OkCancel);
    // Cancel here ends the whole program, not just the dialog; the other answer returns to the
    // list.
    if (answer == VMB::IdCancel)
        ExitProcessNow(0);
    return false;
}

bool EditConnectionProfiles(QWidget *owner)
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (!settings)
        return false;
    const QString file = settings->m_profilesIniPath;
    VConnectionProfileArray profiles;
    LoadProfiles(file, profiles);
    int32_t current = 0;
    if (const VClientContext *context = VClientContext::Instance()) {
        if (const VConnectionProfile *profile = context->CurrentProfile()) {
            for (int i = 0; i < profiles.size(); ++i) {
                // The profile in use is looked up by name in the freshly loaded array; if it is
                // not found, current stays 0.
                if (profiles[i].ProfileName == profile->ProfileName) {
                    current = i;
                    break;
                }
            }
        }
    }
    VDlgProfiles dialog(profiles, current, file, owner ? owner : QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // After OK the result is that of the saving.
    return SaveProfiles(file, profiles);
}
