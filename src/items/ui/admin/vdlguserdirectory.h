#pragma once

#include "vhelpdialog.h"
#include "vtypedmessages.h"
#include "vuserrecords.h"

#include <QList>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class VAdminTreeCtrl;

// "Справочник пользователей": the tree of the archive's users and groups
// with a name search and a switch for connected users only. It is the
// program's picker of a user or group, of several users (with check boxes)
// and, in one variant, of a user or group with a set of rights. It remembers
// for the whole run what it showed last: the switch, the set of rights, the
// picked node and the expanded groups, also when it was cancelled.
class VDlgUserDirectory : public VHelpDialog
{
    Q_OBJECT
public:
    enum Flag : int {
        // Opened for reading: "Закрыть" returns nothing, no "Отмена".
        Reference = 0x2,
        // With the combo box of the sets of rights.
        WithRights = 0x4,
    };
    static constexpr int kReferenceTemplateId = 417;
    static constexpr int kTemplateId = 418;
    static constexpr int kRightsTemplateId = 419;
    static constexpr int kNameId = 3328;
    static constexpr int kTreeId = 3028;
    static constexpr int kConnectedOnlyId = 3271;
    static constexpr int kRightsId = 3191;

    // What the directory keeps between its uses.
    struct Kept
    {
        int32_t connectedOnly = 0;
        int32_t connectedOnlyWithRights = 0;
        int32_t rightsSet = 2;
        int32_t lastId = 0;
        int32_t lastGroup = 0;
        QStringList expandedGroups;
    };
    static Kept &KeptState();

    // idOut, rowOut, rightsOut and ids are the caller's and read only after
    // OK; ids given: check boxes, the listed ids start checked and receive
    // the checked ones. The owner is the window the tree subscribes at.
    VDlgUserDirectory(QWidget *parent, int32_t *idOut, VUserListEntry *rowOut, const VMessageTargetRef &owner,
                      int flags, int32_t *rightsOut = nullptr, bool startWithAllUsers = false,
                      QList<int32_t> *ids = nullptr);
    ~VDlgUserDirectory() override;

    VAdminTreeCtrl *Tree() const { return m_tree; }
    QLineEdit *NameEdit() const { return m_name; }
    QCheckBox *ConnectedOnlyBox() const { return m_connectedOnly; }
    QComboBox *RightsBox() const { return m_rights; }

    // Takes the result from the tree into the caller's variables and the
    // kept values; quiet: without the message when nothing is picked. 1 when
    // a user or group (or, with the id list, anything) was taken.
    int CollectResult(bool quiet);
    void OnNameChanged(const QString &text);
    void OnConnectedOnlyClicked();
    void PrepareClose() override;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    void FillTree();
    VLResult SendToTree(const VWindowMessage &message);

    int32_t *m_idOut = nullptr;
    VUserListEntry *m_rowOut = nullptr;
    VMessageTargetRef m_owner;
    int m_flags = 0;
    int32_t *m_rightsOut = nullptr;
    bool m_startWithAllUsers = false;
    QList<int32_t> *m_ids = nullptr;

    QLineEdit *m_name = nullptr;
    VAdminTreeCtrl *m_tree = nullptr;
    QCheckBox *m_connectedOnly = nullptr;
    QComboBox *m_rights = nullptr;
};

// Opens the directory for the caller's usual needs; false when cancelled.
namespace VUserDirectory {
// One user or group: its id and display name.
bool PickOne(QWidget *parent, int32_t &id, QString &name);
// One user or group with the set of rights it is to get (the variant with
// "Набор прав").
bool PickWithRights(QWidget *parent, int32_t &id, int &rightsSet);
// One user or group for a filter: the directory's plain variant.
bool PickSubject(QWidget *parent, int32_t &id);
// Several users and groups, checked in the tree; the list gives the ones
// checked at the start and receives the result.
bool PickMany(QWidget *parent, QList<int32_t> &ids);
// "Сервис" → "Справочник пользователей...": the directory for reading.
void ShowReference(QWidget *parent);
// Makes "Справочник пользователей..." of the main window open it.
void Install();
void Uninstall();
} // namespace VUserDirectory
