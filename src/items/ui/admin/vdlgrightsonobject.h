#pragma once

#include "vhelpdialog.h"
#include "vwindowmessages.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class RightsWhileStandindOnFolderOrDocRoot;
class VAccessRights;
class VAdminListCtrl;
class VFrameTimerClock;

// Picks a user or group and the preset of rights to give it ("Набор прав":
// 1 full rights, 2 view, 3 view and edit, 4 edit and manage). The user
// directory registers itself here; until then a plain list of the users and
// groups asks. False: cancelled.
using VRightsSubjectChooser = std::function<bool(QWidget *parent, int32_t &subject, int &preset)>;
void SetRightsSubjectChooser(VRightsSubjectChooser chooser);
bool ChooseRightsSubject(QWidget *parent, int32_t &subject, int &preset);

// The rights of one folder or document ("Права на объект"). Outside local
// mode every change goes to the server only by "Применить", "Ok" or the
// buttons that say so; in local mode the dialog edits the caller's record
// and never writes to the server.
class VDlgRightsOnObject : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 475;
    static constexpr int kListId = 3538;
    static constexpr int kIconId = 3376;
    static constexpr int kTitleId = 3539;
    static constexpr int kAddId = 3536;
    static constexpr int kRemoveId = 3540;
    static constexpr int kLikeParentId = 3412;
    static constexpr int kChildrenId = 3608;
    static constexpr int kApplyId = 3016;

    // callerRights given: local mode over that record; callerChanged, when
    // given, is set to 1 by every change there. The clock drives the list's
    // timer (null: the event loop's).
    VDlgRightsOnObject(const QString &name, bool isDocument, int32_t handle, QWidget *parent,
                       VAccessRights *callerRights = nullptr, int *callerChanged = nullptr,
                       const QString &iconFile = QString(), VFrameTimerClock *clock = nullptr);
    ~VDlgRightsOnObject() override;

    QWidget *GetEmbeddedList() const override;
    QString GetLayoutKey() const override { return QStringLiteral("VDlgRightsOnObject"); }
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    VAdminListCtrl *List() const { return m_list; }
    RightsWhileStandindOnFolderOrDocRoot *Root() const { return m_root.get(); }
    bool IsReadOnly() const { return m_readOnly; }
    QString TitleText() const;

    void OnAdd();
    void OnRemove();
    void OnApply();
    void OnLikeParent();
    void OnChildren();

public slots:
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    // The picture of the document's file type, from its record on the server.
    void ShowStoredDocumentIcon();
    void Reload();

    QString m_name;
    bool m_isDocument = false;
    int32_t m_handle = 0;
    std::unique_ptr<RightsWhileStandindOnFolderOrDocRoot> m_root;
    VAccessRights *m_callerRights = nullptr;
    int *m_callerChanged = nullptr;
    QString m_iconFile;
    bool m_readOnly = false;

    VAdminListCtrl *m_list = nullptr;
    QLabel *m_icon = nullptr;
    QLineEdit *m_title = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_likeParent = nullptr;
    QPushButton *m_children = nullptr;
    QPushButton *m_apply = nullptr;
};

// The legend of the three marks under a rights list.
QWidget *MakeRightsLegend(QWidget *parent);
