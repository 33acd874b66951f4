/*
 * Runs the window in which the layout of a report list is picked, saved under a name or reset.
 * Presets are entries of the profile section named after the list's view, so without a list or a
 * view name the combo stays empty and nothing is saved. Typing in the combo sets m_edited, and the
 * next loss of focus writes the layout under the typed text. Choosing a preset goes the other way,
 * from the profile into the list, and clears the mark.
 */
#include "vdlgviewsettings.h"

#include "vcolumnchooserlist.h"
#include "vreportcolumnhost.h"
#include "vhooks.h"

#include "vappprofile.h"
#include "vcontrolid.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// One slot serves all windows of this class. It is created on first use, so a handler can be
// registered before any window exists.
VHookSlot<std::function<void()>> &ReannounceSlot()
{
    static VHookSlot<std::function<void()>> slot;
    return slot;
}

} // namespace

void VDlgViewSettings::SetFolderReannounceHandler(std::function<void()> handler)
{
    ReannounceSlot().Set(std::move(handler));
}

VDlgViewSettings::VDlgViewSettings(QWidget *parent, VReportColumnHost *list)
    : VResizableDialog(parent, kTemplateId)
    , m_list(list)
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Настройка вида"));
    setModal(false);
    resize(214, 400);

    m_presets = new QComboBox(this);
    m_presets->setEditable(true);
    // Enter must not add the typed text by itself: a name joins the entries only after its layout
    // was written.
    m_presets->setInsertPolicy(QComboBox::NoInsert);
    m_presets->setGeometry(6, 6, 202, 24);
    SetControlId(m_presets, kPresetsId);

    m_chooser = new VColumnChooserList(this);
    m_chooser->setGeometry(6, 36, 202, 322);
    SetControlId(m_chooser, kChooserId);

    m_deleteSettings = new QPushButton(QStringLiteral("Удалить настройки"), this);
    m_deleteSettings->setGeometry(6, 366, 202, 26);
    SetControlId(m_deleteSettings, kDeleteSettingsId);

    // activated comes from the user's choice alone, so filling the combo from code applies no
    // preset.
    connect(m_presets, &QComboBox::activated, this, [this](int index) { ChoosePreset(m_presets->itemText(index)); });
    connect(m_presets->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_filling)
            m_edited = true;
    });
    // The loss of focus may be reported to the combo or to its edit part, so both are watched.
    m_presets->lineEdit()->installEventFilter(this);
    m_presets->installEventFilter(this);
    connect(m_deleteSettings, &QPushButton::clicked, this, &VDlgViewSettings::DeleteSettings);
}

void VDlgViewSettings::OnInitDialog()
{
    VResizableDialog::OnInitDialog();
    // The anchors name the controls by the ids set in the constructor.
    AddAnchor(kPresetsId, ANCHOR_STRETCH, ANCHOR_FIXED);
    AddAnchor(kChooserId, ANCHOR_STRETCH, ANCHOR_STRETCH);
    AddAnchor(kDeleteSettingsId, ANCHOR_STRETCH, ANCHOR_MOVE);
}

QString VDlgViewSettings::ViewName() const
{
    return m_list ? m_list->ViewName() : QString();
}

bool VDlgViewSettings::EnablePresets(bool enable)
{
    const bool before = m_presets->isEnabled();
    m_presets->setEnabled(enable);
    return before;
}

void VDlgViewSettings::FillPresets()
{
    m_filling = true;
    m_presets->clear();
    const QString view = ViewName();
    if (!view.isEmpty()) {
        QStringList names = VAppProfile::GetEntryNames(view);
        names.removeAll(QString());
        names.sort(Qt::CaseInsensitive);
        m_presets->addItems(names);
    }
    m_presets->setCurrentIndex(m_presets->count() > 0 ? 0 : -1);
    m_filling = false;
}

void VDlgViewSettings::showEvent(QShowEvent *event)
{
    VResizableDialog::showEvent(event);
    FillPresets();
    // FillPresets selects the first entry, but that preset has not been applied, so the window
    // opens with no name in the edit.
    m_presets->setEditText(QString());
    m_edited = false;
}

void VDlgViewSettings::ChoosePreset(const QString &name)
{
    VReportColumnHost *report = m_list;
    if (name.isEmpty() || !report)
        return;
    const QString view = ViewName();
    // A preset the list cannot take must leave the shown columns alone:
    // hiding them first and then refusing would empty the list.
    const QString stored = VAppProfile::GetProfileString(view, name);
    // Stays 0 when nothing is stored under the name: the columns and the entry are then left as
    // they are. -1 means an unreadable layout, 1 one that was applied.
    int result = 0;
    if (!stored.isEmpty() && !report->IsLayoutTextReadable(stored)) {
        result = -1;
    } else if (!stored.isEmpty()) {
        report->DeactivateAllColumns();
        result = report->ReadLayout(view, name);
    }
    if (result == -1) {
        // A damaged preset costs only itself; the other presets and the
        // list's own layout stay.
        VAppProfile::DeleteProfileEntry(view, name);
        const int index = m_presets->findText(name, Qt::MatchExactly);
        if (index >= 0)
            m_presets->removeItem(index);
    } else if (result == 1) {
        report->SetLayoutChanged(true);
        report->RowsWindow()->update();
    }
    // A mark left from earlier typing would make the next loss of focus write the layout under the
    // chosen name.
    m_edited = false;
}

// The mark stays set after a save, so a later loss of focus writes the layout again, with the
// changes made since, under the same text.
void VDlgViewSettings::SavePresetIfEdited()
{
    VReportColumnHost *report = m_list;
    const QString text = m_presets->currentText();
    if (!report || text.isEmpty() || !m_edited || ViewName().isEmpty())
        return;
    if (report->WriteLayout(ViewName(), text) == 1 && m_presets->findText(text, Qt::MatchExactly) < 0) {
        m_filling = true;
        m_presets->addItem(text);
        // Sorting moves the rows under the current index, so the typed text is put back
        // afterwards.
        m_presets->model()->sort(0);
        m_presets->setEditText(text);
        m_filling = false;
    }
}

bool VDlgViewSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == m_presets || watched == m_presets->lineEdit()))
        SavePresetIfEdited();
    return VResizableDialog::eventFilter(watched, event);
}

void VDlgViewSettings::DeleteSettings()
{
    // With the text empty, SavePresetIfEdited returns early and cannot write the layout under the
    // old name after the reset.
    m_presets->setEditText(QString());
    if (VReportColumnHost *report = m_list) {
        report->SetLayoutChanged(false);
        report->ResetLayout();
    }
    VReportColumnHost::SetLayoutSettingsDeleted(true);
    // Called last, when the layout is already reset and the deletion flag set, because the handler
    // makes the list refill.
    if (const auto handler = ReannounceSlot().Get())
        handler();
}
