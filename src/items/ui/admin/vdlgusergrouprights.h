#pragma once

#include "vhelpdialog.h"
#include "vwindowmessages.h"

#include <cstdint>
#include <memory>

class FolderWithRightsRoot;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VAdminListCtrl;
class VFrameTimerClock;

// The folders and documents on which one user or group has rights
// ("Ресурсы, доступные пользователю/группе"); "Права доступа" on a row opens
// the rights of that object, or the resources of that group.
class VDlgUserGroupRights : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 476;
    static constexpr int kListId = 3400;
    static constexpr int kIconId = 3377;
    static constexpr int kTitleId = 3738;
    static constexpr int kExpandGroupsId = 3147;
    static constexpr int kApplyId = 3537;
    static constexpr int kCountId = 3321;

    VDlgUserGroupRights(int32_t subject, QWidget *parent, VFrameTimerClock *clock = nullptr);
    ~VDlgUserGroupRights() override;

    QWidget *GetEmbeddedList() const override;
    QString GetLayoutKey() const override { return QStringLiteral("VDlgUserGroupRights"); }
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    VAdminListCtrl *List() const { return m_list; }
    FolderWithRightsRoot *Root() const { return m_root.get(); }
    QString TitleText() const;
    void OnExpandGroups();

protected:
    void OnInitDialog() override;

private:
    void BuildRoot();

    int32_t m_subject = 0;
    std::unique_ptr<FolderWithRightsRoot> m_root;
    bool m_expandGroups = false;
    VAdminListCtrl *m_list = nullptr;
    QLabel *m_icon = nullptr;
    QLineEdit *m_title = nullptr;
    QCheckBox *m_expand = nullptr;
    QPushButton *m_apply = nullptr;
    QLineEdit *m_count = nullptr;
};

// Registers the two rights dialogs with the rights items; false undoes it.
void InstallRightsDialogs(bool install = true);
