#include "vregdialoghelpers.h"

#include "vcontrolid.h"
#include "vstringtable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QStyle>

namespace {

using namespace VRegDialog;

void Show(QWidget *dialog, int id, bool visible)
{
    if (QWidget *w = FindControl(dialog, id))
        w->setVisible(visible);
}

void Enable(QWidget *dialog, int id, bool enabled)
{
    if (QWidget *w = FindControl(dialog, id))
        w->setEnabled(enabled);
}

void Check(QWidget *dialog, int id, bool checked)
{
    if (auto *b = FindControlAs<QAbstractButton>(dialog, id))
        b->setChecked(checked);
}

QString Text(QWidget *dialog, int id)
{
    if (auto *combo = FindControlAs<QComboBox>(dialog, id))
        return combo->currentText();
    return QString();
}

void ShowRow(QWidget *dialog, int combo, int browse, bool visible)
{
    Show(dialog, combo, visible);
    Show(dialog, browse, visible);
}

} // namespace

void EnableAddDocumentControls(QWidget *dialog, int source, int32_t activeVersion)
{
    ShowRow(dialog, kFileCombo, kFileBrowse, source == FromFile);
    ShowRow(dialog, kTemplateCombo, kTemplateBrowse, source == FromTemplate);
    ShowRow(dialog, kStorageCombo, kStorageBrowse, source == FromStorage);
    if (source == FromFile) {
        Enable(dialog, kDeleteAfterAdd, true);
    } else {
        Check(dialog, kDeleteAfterAdd, false);
        Enable(dialog, kDeleteAfterAdd, false);
    }
    if (source == FromStorage) {
        if (activeVersion == 0) {
            Check(dialog, kWorkFolderCheck, false);
            Enable(dialog, kWorkFolderCheck, false);
            if (auto *combo = FindControlAs<QComboBox>(dialog, kWorkFolderCombo))
                combo->setEditText(QString());
            Enable(dialog, kWorkFolderCombo, false);
            Enable(dialog, kWorkFolderBrowse, false);
        }
        return;
    }
    const bool hasFolder = !Text(dialog, kWorkFolderCombo).isEmpty();
    Enable(dialog, kWorkFolderCombo, hasFolder);
    Enable(dialog, kWorkFolderCheck, true);
    Check(dialog, kWorkFolderCheck, hasFolder);
    Enable(dialog, kWorkFolderBrowse, true);
}

void ArrangeAddDocumentControls(QWidget *dialog, bool noSource)
{
    ShowRow(dialog, kPlaceCombo, kPlaceBrowse, false);
    if (noSource) {
        for (const int id : {kIcon, kRadioFile, kRadioTemplate, kRadioStorage, kFileCombo, kFileBrowse, kTemplateCombo,
                             kTemplateBrowse, kStorageCombo, kStorageBrowse, kDeleteAfterAdd})
            Show(dialog, id, false);
        return;
    }
    const QWidget *placeCombo = FindControl(dialog, kPlaceCombo);
    const QWidget *placeBrowse = FindControl(dialog, kPlaceBrowse);
    for (const int id : {kFileCombo, kTemplateCombo, kStorageCombo}) {
        if (QWidget *w = FindControl(dialog, id); w && placeCombo)
            w->setGeometry(placeCombo->geometry());
    }
    for (const int id : {kFileBrowse, kTemplateBrowse, kStorageBrowse}) {
        if (QWidget *w = FindControl(dialog, id); w && placeBrowse)
            w->setGeometry(placeBrowse->geometry());
    }
}

void HideAddDocumentControls(QWidget *dialog)
{
    for (const int id : {kFileCombo, kFileBrowse, kTemplateCombo, kTemplateBrowse, kRadioFile, kRadioTemplate,
                         kRadioStorage})
        Enable(dialog, id, false);
}

void SetupAddDocumentButtons(QAbstractButton *workFolder, QAbstractButton *templateButton, QAbstractButton *storage,
                             QAbstractButton *file)
{
    QStyle *style = QApplication::style();
    const struct
    {
        QAbstractButton *button;
        QStyle::StandardPixmap picture;
        int tooltip;
    } buttons[] = {
        {workFolder, QStyle::SP_DirOpenIcon, 63512},
        {templateButton, QStyle::SP_FileDialogNewFolder, 63525},
        {storage, QStyle::SP_DriveHDIcon, 63520},
        {file, QStyle::SP_FileIcon, 63515},
    };
    for (const auto &b : buttons) {
        if (!b.button)
            continue;
        b.button->setIcon(style->standardIcon(b.picture));
        b.button->setToolTip(LoadResString(b.tooltip));
        b.button->setText(QString());
    }
}

void VCardTimePickers::ShowLocal(const QDateTime &local)
{
    m_date->setDate(local.date());
    m_time->setTime(local.time());
    m_shownDate = m_date->date();
    m_shownTime = m_time->time();
}

void VCardTimePickers::Show(const VServerTime &stored)
{
    const QDateTime local = stored.IsValid() ? stored.GetLocalTime() : QDateTime();
    ShowLocal(local.isValid() ? local : QDateTime::currentDateTime());
    m_stored = local.isValid() ? stored : VServerTime();
    m_keep = true;
}

void VCardTimePickers::ShowNow()
{
    ShowLocal(QDateTime::currentDateTime());
    m_stored = VServerTime();
    m_keep = false;
}

VServerTime VCardTimePickers::Value(bool emptyStays) const
{
    const QTime shown = m_time->time();
    const bool unchanged = m_date->date() == m_shownDate && shown.hour() == m_shownTime.hour() &&
                           shown.minute() == m_shownTime.minute();
    if (m_keep && unchanged && (m_stored.IsValid() || emptyStays))
        return m_stored;
    return VServerTime(VServerTime::MakeLocal(m_date->date(), shown));
}
