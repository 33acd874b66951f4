#pragma once

#include "vhelpdialog.h"
#include "vurl.h"
#include "vwindowmessages.h"

#include <cstdint>
#include <functional>
#include <memory>

class LogItemsRoot;
class QComboBox;
class QLineEdit;
class QPushButton;
class VAdminListCtrl;
class VFrameTimerClock;
struct VWorkLogQuery;

// Picks the object whose log is wanted; false: none chosen. The object
// picker registers itself here.
using VLogObjectChooser = std::function<bool(QWidget *parent, VURL &object)>;
void SetLogObjectChooser(VLogObjectChooser chooser);
// Picks the user or group whose log is wanted; the user directory registers
// itself here (until then the plain list of users and groups asks).
using VLogSubjectChooser = std::function<bool(QWidget *parent, int32_t &subject)>;
void SetLogSubjectChooser(VLogSubjectChooser chooser);

// "Просмотр протоколов": the work log of an object, a user, or the whole
// archive, filtered by detail level or operation and by period.
class LogViewDlg : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 445;
    static constexpr int kListId = 3397;
    static constexpr int kObjectId = 3668;
    static constexpr int kChooseObjectId = 315;
    static constexpr int kUserId = 3409;
    static constexpr int kChooseUserId = 316;
    static constexpr int kDetailId = 3183;
    static constexpr int kPeriodId = 3325;
    static constexpr int kOperationId = 3189;
    static constexpr int kGenerateId = 323;

    LogViewDlg(const VWorkLogQuery &query, QWidget *parent, VFrameTimerClock *clock = nullptr);
    ~LogViewDlg() override;

    QWidget *GetEmbeddedList() const override;
    QString GetLayoutKey() const override { return QStringLiteral("LogViewDlg"); }
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    void PrepareClose() override;

    VAdminListCtrl *List() const { return m_list; }
    LogItemsRoot *Root() const { return m_root.get(); }
    QComboBox *Detail() const { return m_detail; }
    QComboBox *Operation() const { return m_operation; }
    void OnGenerate();

protected:
    void OnInitDialog() override;

private:
    void Remember();

    VURL m_object;
    int32_t m_userId = 0;
    std::unique_ptr<LogItemsRoot> m_root;
    VAdminListCtrl *m_list = nullptr;
    QLineEdit *m_objectText = nullptr;
    QLineEdit *m_userText = nullptr;
    QComboBox *m_detail = nullptr;
    QLineEdit *m_period = nullptr;
    QComboBox *m_operation = nullptr;
    QPushButton *m_generate = nullptr;
};

// Registers the viewer as the program's work-log window; false undoes it.
void InstallWorkLogViewer(bool install = true);
