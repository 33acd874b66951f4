#pragma once

#include "vhelpdialog.h"
#include "vwindowmessages.h"

#include <QString>

#include <cstdint>

class CVersionTreeCtrl;
class QLabel;
class QLineEdit;
class QPushButton;

// "Версии документа" (dialog 420): the versions of one document as a tree,
// with a button for every version command. Bit 1 of the result flags is set
// when the active version was changed here.
class VersionsDialog : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 420;
    enum : int {
        kIconId = 3746,
        kNameId = 3747,
        kSeparatorId = 1110,
        kActiveId = 3335,
        kAuthorId = 3336,
        kDateId = 3337,
        kListId = 3262,
        kViewId = 3749,
        kMakeActiveId = 3607,
        kDeleteAllId = 3526,
        kDeleteId = 3241,
        kSaveAsId = 3002,
        kCompareId = 3198,
        kCloseId = 1,
    };
    static constexpr int32_t kActiveChanged = 0x2;

    VersionsDialog(QWidget *parent, QWidget *mainWindow, const int32_t *hDoc, int32_t activeVersion,
                   int32_t *resultFlags);
    ~VersionsDialog() override;

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    QString GetLayoutKey() const override { return QStringLiteral("VersionsDialog"); }
    QWidget *GetEmbeddedList() const override;

    CVersionTreeCtrl *List() const { return m_list; }
    QPushButton *Button(int id) const;
    int32_t ActiveVersion() const { return m_active; }
    // False when the list could not be set up (the dialog then ends).
    bool IsSetUp() const { return m_setUp; }

    // The comparison button: a version choice for one selected row, the two
    // rows themselves for two.
    void OnCompare();

protected:
    void OnInitDialog() override;

private:
    void FillHeader(int32_t activeVersion);
    void OnSelectionChanged();
    void Send(int id);

    QWidget *m_mainWindow = nullptr;
    int32_t m_hDoc = 0;
    int32_t m_active = 0;
    int32_t *m_resultFlags = nullptr;
    QString m_extension;
    int m_lastCount = 1;
    bool m_setUp = false;
    CVersionTreeCtrl *m_list = nullptr;
    QLabel *m_icon = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_activeField = nullptr;
    QLineEdit *m_author = nullptr;
    QLineEdit *m_date = nullptr;
};

// "Выбор версии документа" (dialog 456): picks one version of a document;
// the marked version is grey and cannot be chosen.
class VDlgSelectVersion : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 456;
    enum : int { kIconId = 3746, kNameId = 3747, kListId = 3748, kOkId = 1, kCancelId = 2 };

    VDlgSelectVersion(QWidget *parent, QWidget *mainWindow, const int32_t *hDoc, int32_t activeVersion,
                      int32_t *result, const QString &caption, int32_t markedVersion);
    ~VDlgSelectVersion() override;

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    QWidget *GetEmbeddedList() const override;
    CVersionTreeCtrl *List() const { return m_list; }

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    QWidget *m_mainWindow = nullptr;
    int32_t m_hDoc = 0;
    int32_t m_active = 0;
    int32_t *m_result = nullptr;
    int32_t m_marked = -1;
    CVersionTreeCtrl *m_list = nullptr;
    QLabel *m_icon = nullptr;
    QLineEdit *m_name = nullptr;
};

// The versions dialog for a document; the result flags (bit 1: the active
// version changed). Opened by the document list's "Структура версий".
int32_t ShowVersionsDialog(QWidget *parent, int32_t hDoc, int32_t activeVersion);
