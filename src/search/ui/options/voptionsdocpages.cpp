/*
 * Three option pages that edit a private copy of the client settings. Each constructor copies the
 * settings into members and hands the members' addresses to the controls it creates; ShowValues
 * then fills the controls, and TakeValues brings the user's choices back into the members. Leaving
 * a page updates the members alone, and the shared settings change in OnOK. A new option therefore
 * has to be added in three places: the loading, the control and the storing.
 */
#include "voptionsdocpages.h"

#include "vclientsettings.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

// --- "Автообновление" ----------------------------------------------------------------------

OptionsDlg_AutoUpdate::OptionsDlg_AutoUpdate(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Автообновление"), parent)
{
    const VClientSettings &settings = Settings();
    m_changed = settings.m_EventsLocalFileChanged;
    m_changedMode = settings.m_EventsLocalFileChangedMode;
    m_closed = settings.m_EventsLocalFileClosed;
    m_closedMode = settings.m_EventsLocalFileClosedMode;
    m_autoUpdateList = settings.m_AutoUpdateDocList;

    auto *layout = new QVBoxLayout(this);
    QBoxLayout *files = nullptr;
    AddFrame(layout, QStringLiteral("Локальные файлы (только для MS Office)"), &files);
    // The check and the radio pair below it are kept as members because EnablePairs has to reach
    // them later; the last check of the page has nothing depending on it and is not kept.
    m_changedBox = AddCheck(files, kChangedId, QStringLiteral("Отслеживать изменение файла"), &m_changed);
    auto *changedPair = new QVBoxLayout;
    // The left margin of 20 sets the radios in under the check that governs them.
    changedPair->setContentsMargins(20, 0, 0, 0);
    files->addLayout(changedPair);
    m_changedPair = AddRadios(changedPair, {kChangedAutoId, kChangedAskId},
                              {QStringLiteral("Автоматически обновлять на сервер "), QStringLiteral("Спрашивать")},
                              &m_changedMode);
    m_closedBox = AddCheck(files, kClosedId, QStringLiteral("Отслеживать закрытие файла"), &m_closed);
    auto *closedPair = new QVBoxLayout;
    closedPair->setContentsMargins(20, 0, 0, 0);
    files->addLayout(closedPair);
    m_closedPair = AddRadios(closedPair, {kClosedFinishId, kClosedAskId},
                             {QStringLiteral("Закончить редактирование"), QStringLiteral("Спрашивать")}, &m_closedMode);
    AddCheck(layout, kAutoUpdateListId, QStringLiteral("Обновление списка документов"), &m_autoUpdateList);
    layout->addStretch(1);
    // The clicked signal comes from the user and not from setChecked, so filling the controls from
    // code does not run EnablePairs halfway through; OnInitDialog calls it itself once all values
    // are shown.
    connect(m_changedBox, &QCheckBox::clicked, this, &OptionsDlg_AutoUpdate::EnablePairs);
    connect(m_closedBox, &QCheckBox::clicked, this, &OptionsDlg_AutoUpdate::EnablePairs);
}

void OptionsDlg_AutoUpdate::OnInitDialog()
{
    // The values must be shown first: EnablePairs begins by taking the values from the controls,
    // and with the order reversed it would overwrite the loaded settings with the controls'
    // initial state.
    ShowValues();
    EnablePairs();
}

void OptionsDlg_AutoUpdate::EnablePairs()
{
    // The click has changed just the check box so far; without this the tests below would see the
    // member's old value.
    TakeValues();
    // Only a value of exactly 1 opens the pair. With m_changed at 0 both radios are greyed but
    // keep their selection, so the mode is still there when the check is set again.
    for (QAbstractButton *button : m_changedPair->buttons())
        button->setEnabled(m_changed == 1);
    for (QAbstractButton *button : m_closedPair->buttons())
        button->setEnabled(m_closed == 1);
}

bool OptionsDlg_AutoUpdate::OnKillActive()
{
    // Keeps the choices in the members without touching the settings, and returns true in every
    // case, as no combination of these values is refused.
    TakeValues();
    return true;
}

void OptionsDlg_AutoUpdate::OnOK()
{
    // Taken again here, so that the result does not depend on OnKillActive having run before.
    TakeValues();
    VClientSettings &settings = Settings();
    settings.m_EventsLocalFileChanged = m_changed;
    // The mode is stored even while its check is off, so the earlier choice comes back when
    // tracking is turned on again.
    settings.m_EventsLocalFileChangedMode = m_changedMode;
    settings.m_EventsLocalFileClosed = m_closed;
    settings.m_EventsLocalFileClosedMode = m_closedMode;
    settings.m_AutoUpdateDocList = m_autoUpdateList;
}

// --- "Документы" ---------------------------------------------------------------------------

OptionsDlg_Documents::OptionsDlg_Documents(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Документы"), parent)
{
    const VClientSettings &settings = Settings();
    m_comment = settings.m_CommentOverpatching;
    m_intentions = settings.m_ConfirmOnEdit;
    m_bak = settings.m_CreateBakOnRemove;
    m_newVersion = settings.m_NewVersionOnUpdate;
    m_dblClick = settings.m_OnDblClick;

    auto *layout = new QVBoxLayout(this);
    AddCheck(layout, kCommentId, QStringLiteral("Комментировать исправления"), &m_comment);
    AddCheck(layout, kIntentionsId, QStringLiteral("Указывать намерения при редактировании"), &m_intentions);
    AddCheck(layout, kBakId, QStringLiteral("Создавать bak-файл"), &m_bak);
    QBoxLayout *versions = nullptr;
    AddFrame(layout, QStringLiteral("При окончании редактирования:"), &versions);
    // The order of the list matters: the group is asked below for button 2, which is the position
    // of the third entry counted from 0 and not its control id. Moving the entries would hide
    // another choice and change what a stored number means.
    QButtonGroup *versionGroup = AddRadios(versions, {kNewVersionId, kNoNewVersionId, kAskVersionId},
                                           {QStringLiteral("Создавать новую версию автоматически"),
                                            QStringLiteral("Не создавать новую версию"), QStringLiteral("Спрашивать")},
                                           &m_newVersion);
    // The choice per document stays possible for a stored 2, but is not offered.
    versionGroup->button(2)->hide();
    QBoxLayout *dblClick = nullptr;
    AddFrame(layout, QStringLiteral("Действия по двойному щелчку"), &dblClick);
    AddRadios(dblClick, {kDblClickViewId, kDblClickEditId},
              {QStringLiteral("Просмотр по двойному щелчку"), QStringLiteral("Редактирование по двойному щелчку")},
              &m_dblClick);
    layout->addStretch(1);
}

void OptionsDlg_Documents::OnInitDialog()
{
    ShowValues();
}

bool OptionsDlg_Documents::OnKillActive()
{
    // The settings stay as they were until OnOK; up to then the choices live in the members alone.
    TakeValues();
    return true;
}

void OptionsDlg_Documents::OnOK()
{
    TakeValues();
    VClientSettings &settings = Settings();
    settings.m_CommentOverpatching = m_comment;
    settings.m_ConfirmOnEdit = m_intentions;
    settings.m_CreateBakOnRemove = m_bak;
    // Still 2 when that was loaded and the user picked neither visible radio, since the hidden
    // button remains part of the group.
    settings.m_NewVersionOnUpdate = m_newVersion;
    settings.m_OnDblClick = m_dblClick;
}

// --- "Дополнительно" -----------------------------------------------------------------------

OptionsDlg_Extra::OptionsDlg_Extra(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Дополнительно"), parent)
{
    const VClientSettings &settings = Settings();
    m_autoMessages = settings.m_AutoDisplayOnLineUserMessage;
    m_saveTree = settings.m_SaveExpandedTree;
    m_goHome = settings.m_GotoHomeDirAtLogin;
    m_checkedOnExit = settings.m_ShowCheckedDocsOnExit;
    m_templates = settings.m_ShowTemplateFolder;
    m_confirmDelete = settings.m_ConfirmDelete;
    m_controller = settings.m_ControllerFromUser;
    m_crc = settings.m_UseCRC;
    m_editAfterAdd = settings.m_EditAfterAdd;
    // This value and the next two get no control on this page. They are loaded so that OnOK, which
    // stores the whole set of members, writes back what was read here.
    m_updateOnExit = settings.m_UpdateOnExit;
    m_checkInOnExit = settings.m_CheckInOnExit;
    m_savePosition = settings.m_SavePosition;

    auto *layout = new QVBoxLayout(this);
    AddCheck(layout, kAutoMessagesId, QStringLiteral("Авто-прием сообщений"), &m_autoMessages);
    AddCheck(layout, kSaveTreeId, QStringLiteral("Запоминать все открытые папки"), &m_saveTree);
    AddCheck(layout, kGoHomeId, QStringLiteral("Переходить в папку \"Личное\" при подключении"), &m_goHome);
    AddCheck(layout, kCheckedOnExitId, QStringLiteral("При выходе открывать список занятых документов"),
             &m_checkedOnExit);
    AddCheck(layout, kTemplatesId, QStringLiteral("Отображать папку \"Шаблоны\""), &m_templates);
    AddCheck(layout, kConfirmDeleteId, QStringLiteral("Подтверждать при удалении"), &m_confirmDelete);
    AddCheck(layout, kControllerId, QStringLiteral("Контроль за поручением осуществляет автор"), &m_controller);
    AddCheck(layout, kCrcId, QStringLiteral("Использовать CRC"), &m_crc);
    AddCheck(layout, kEditAfterAddId, QStringLiteral("Предлагать редактировать документ после добавления"),
             &m_editAfterAdd);
    layout->addStretch(1);
}

void OptionsDlg_Extra::OnInitDialog()
{
    ShowValues();
}

bool OptionsDlg_Extra::OnKillActive()
{
    // Nothing to check: these are plain switches, so the page can be left with whatever is set.
    TakeValues();
    return true;
}

void OptionsDlg_Extra::OnOK()
{
    TakeValues();
    VClientSettings &settings = Settings();
    settings.m_AutoDisplayOnLineUserMessage = m_autoMessages;
    settings.m_SaveExpandedTree = m_saveTree;
    settings.m_GotoHomeDirAtLogin = m_goHome;
    settings.m_ShowCheckedDocsOnExit = m_checkedOnExit;
    settings.m_ShowTemplateFolder = m_templates;
    settings.m_ConfirmDelete = m_confirmDelete;
    settings.m_ControllerFromUser = m_controller;
    settings.m_UseCRC = m_crc;
    settings.m_EditAfterAdd = m_editAfterAdd;
    // No control changes these last three, so they carry the values they had when the page was
    // constructed.
    settings.m_UpdateOnExit = m_updateOnExit;
    settings.m_CheckInOnExit = m_checkInOnExit;
    settings.m_SavePosition = m_savePosition;
}
