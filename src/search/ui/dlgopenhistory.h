#pragma once

#include "creportctrl.h"
#include "vhelpdialog.h"
#include "vwindowmessages.h"

#include <QList>
#include <QString>

#include <cstdint>

class QPushButton;

// "История открытий": the documents this client opened, with the time of
// the last opening, the document's name and its folder. The list is the
// open history of the settings (OpenHistory.dat); an entry whose document
// the server no longer gives is dropped from the history. A double click or
// Enter goes to the document in the main window; "Открыть" opens it for
// viewing.
class DlgOpenHistory : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 653;
    static constexpr int kListId = 3391;
    static constexpr int kGoToId = 1;     // "Перейти", the default button
    static constexpr int kOpenId = 1031;  // "Открыть"
    static constexpr int kCloseId = 2;    // "Закрыть"

    // One row: what the history and the server said of a document.
    struct Entry
    {
        int32_t hDoc = 0;
        int32_t time = 0;
        int32_t hFolder = -1;
        QString documentName;
        QString folderName;
    };

    explicit DlgOpenHistory(QWidget *parent = nullptr);
    ~DlgOpenHistory() override;

    QString GetLayoutKey() const override { return QStringLiteral("DlgOpenHistory"); }
    QWidget *GetEmbeddedList() const override;
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    CReportCtrl *List() const { return m_list; }
    // The entry a list row stands for, or null.
    const Entry *RowEntry(int row) const;
    // The entry of the focused row, or null.
    const Entry *CurrentEntry() const;

    // Reads the history again and fills the list, newest first.
    void Fill();
    // Sends the main window to the current row's document and closes.
    void OnGoTo();
    // Opens the current row's document for viewing.
    void OnOpen();

protected:
    void OnInitDialog() override;
    void PrepareClose() override;

private:
    void SetUpList();
    void GoTo(const Entry *entry);

    QList<Entry> m_entries;
    VImageList m_images;
    CReportCtrl *m_list = nullptr;
    QPushButton *m_goTo = nullptr;
    QPushButton *m_open = nullptr;
};
