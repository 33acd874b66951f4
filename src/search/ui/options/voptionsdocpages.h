#pragma once

#include "voptionspage.h"

class QButtonGroup;
class QCheckBox;

// "Автообновление": what happens when a file edited in another program
// changes or is closed, and the automatic refresh of the document list.
// Private copies, applied on OK.
class OptionsDlg_AutoUpdate : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 516;
    enum : int { kChangedId = 3403, kChangedAutoId = 3516, kChangedAskId = 3514, kClosedId = 3405,
                 kClosedFinishId = 3507, kClosedAskId = 3505, kAutoUpdateListId = 1163 };
    explicit OptionsDlg_AutoUpdate(QWidget *parent = nullptr);
    bool OnKillActive() override;
    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    void EnablePairs();
    int32_t m_changed;
    int32_t m_changedMode;
    int32_t m_closed;
    int32_t m_closedMode;
    int32_t m_autoUpdateList;
    QCheckBox *m_changedBox = nullptr;
    QCheckBox *m_closedBox = nullptr;
    QButtonGroup *m_changedPair = nullptr;
    QButtonGroup *m_closedPair = nullptr;
};

// "Документы": comments, intentions, backup files, new versions, the
// double click. Private copies, applied on OK.
class OptionsDlg_Documents : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 519;
    enum : int { kCommentId = 3196, kIntentionsId = 3200, kBakId = 3212, kNewVersionId = 1146,
                 kNoNewVersionId = 1147, kAskVersionId = 1148, kDblClickViewId = 3442, kDblClickEditId = 3441 };
    explicit OptionsDlg_Documents(QWidget *parent = nullptr);
    bool OnKillActive() override;
    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    int32_t m_comment;
    int32_t m_intentions;
    int32_t m_bak;
    int32_t m_newVersion;
    int32_t m_dblClick;
};

// "Дополнительно": messages, folders, confirmations, CRC, assignment
// control, editing after adding. Private copies, applied on OK.
class OptionsDlg_Extra : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 520;
    enum : int { kAutoMessagesId = 3444, kSaveTreeId = 3457, kGoHomeId = 3454, kCheckedOnExitId = 3458,
                 kTemplatesId = 3453, kConfirmDeleteId = 3449, kControllerId = 3202, kCrcId = 3462,
                 kEditAfterAddId = 3463 };
    explicit OptionsDlg_Extra(QWidget *parent = nullptr);
    bool OnKillActive() override;
    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    int32_t m_autoMessages;
    int32_t m_saveTree;
    int32_t m_goHome;
    int32_t m_checkedOnExit;
    int32_t m_templates;
    int32_t m_confirmDelete;
    int32_t m_controller;
    int32_t m_crc;
    int32_t m_editAfterAdd;
    // Settings without a control, carried through.
    int32_t m_updateOnExit;
    int32_t m_checkInOnExit;
    int32_t m_savePosition;
};
