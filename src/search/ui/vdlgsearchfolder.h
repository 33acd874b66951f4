#pragma once

#include "vhelpdialog.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class SearchDocumentsRoot;
class VHistoryComboBox;
class VSearchResultList;

// Finds folders by a part of their names and hands back the one the user
// chooses. The maximum number listed is the document search's too.
class DlgSearchFolder : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 530;
    enum ControlId {
        Progress = 3331,
        ResultList = 3815,
        Icon = 3814,
        SearchText = 3813,
        Maximum = 3816,
        FoundTotal = 3130,
        Duration = 3129,
        SearchButton = 3817,
    };

    // The chosen folder goes into result (left as it was without a choice).
    DlgSearchFolder(QWidget *parent, int32_t *result, const QString *initialText = nullptr);
    ~DlgSearchFolder() override;

    void OnSearch();
    void Choose();

    VSearchResultList *ResultsList() const { return m_list; }
    QString GetLayoutKey() const override { return QStringLiteral("DlgSearchFolder"); }
    QWidget *GetEmbeddedList() const override;
    void PrepareClose() override;

protected:
    void OnInitDialog() override;
    void accept() override;

private:
    // The maximum as typed: false (after saying why) when it is no number
    // in 1..1000000000; the last good value stays.
    bool ReadMaximum();

    int32_t *m_result = nullptr;
    std::unique_ptr<SearchDocumentsRoot> m_root;
    QLineEdit *m_progress = nullptr;
    VSearchResultList *m_list = nullptr;
    VHistoryComboBox *m_text = nullptr;
    QLineEdit *m_maximumEdit = nullptr;
    QLineEdit *m_totalEdit = nullptr;
    QLineEdit *m_durationEdit = nullptr;
    QPushButton *m_searchButton = nullptr;
    uint32_t m_maximum = 50;
};
