#pragma once

#include "vhelpdialog.h"
#include "vwindowmessages.h"

class LockedDocumentsRootInfoItem;
class QLineEdit;
class VAdminListCtrl;
class VFrameTimerClock;

// The documents the current user has checked out, before leaving the
// program or at any time: the rows and their commands are the
// administration list's over the root the caller gives (not owned). Closes
// with QDialog::Accepted on "Закрыть", with Rejected on Escape, the close
// box, or a row command that leaves for the main window.
class VCheckedDocsDlg : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 439;
    static constexpr int kProgressId = 3313;
    static constexpr int kListId = 3393;

    // The clock drives the list's timer (null: the event loop's).
    VCheckedDocsDlg(LockedDocumentsRootInfoItem *root, QWidget *parent, VFrameTimerClock *clock = nullptr);
    ~VCheckedDocsDlg() override;

    QWidget *GetEmbeddedList() const override;
    QString GetLayoutKey() const override { return QStringLiteral("VCheckedDocsDlg"); }
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    VAdminListCtrl *List() const { return m_list; }
    QLineEdit *Progress() const { return m_progress; }

protected:
    void OnInitDialog() override;

private:
    LockedDocumentsRootInfoItem *m_root = nullptr;
    QLineEdit *m_progress = nullptr;
    VAdminListCtrl *m_list = nullptr;
};

// Registers the checked-out documents dialog with the main window and the
// document operations with the rows of documents; false undoes it.
void InstallCheckedDocuments(bool install = true);
