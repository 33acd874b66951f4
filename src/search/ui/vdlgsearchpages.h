#pragma once

#include "vsearchfields.h"
#include "vsearchquery.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class VDatePicker;
class VHistoryComboBox;

// Who picks a user for the "Автор:" and "Держатель:" fields: true with the
// chosen user's id and name. The user directory registers it; while none is
// registered the fields' buttons stay disabled.
using VSearchUserPicker = std::function<bool(int32_t &userId, QString &name, QWidget *parent)>;
void SetSearchUserPicker(VSearchUserPicker picker);
VSearchUserPicker SearchUserPicker();

// One condition page of the search dialog. Each page writes only its own
// fields into the query, and only when the dialog asks it to at a search.
class VSearchPage : public QWidget
{
    Q_OBJECT
public:
    explicit VSearchPage(QWidget *parent, int templateId);

    virtual void SaveData(VSearchQuery &query) = 0;
    // Back to the values of a fresh page.
    virtual void Reset() {}
    // Enables or disables every input of the page.
    virtual void EnableControls(bool enable);

    int TemplateId() const { return m_templateId; }

signals:
    // The full-text page asks for every page to be enabled or disabled.
    void EnablePagesRequested(bool enable);

protected:
    VHistoryComboBox *AddHistory(QFormLayout *form, const QString &label, int controlId);
    // A "c:" and "по:" pair of date pickers on one row.
    void AddDateRange(QFormLayout *form, const QString &label, int fromId, int toId, VDatePicker *&from,
                      VDatePicker *&to);
    // Puts the text of a remembered field at the top of its history and the
    // field into the query.
    static void SaveHistory(VHistoryComboBox *combo, VSearchQuery &query);
    static void SaveDate(VDatePicker *picker, VSearchQuery &query, VSearchQuery::DateField field);
    static void ResetDates(VDatePicker *from, VDatePicker *to);
    // A read-only user field with the directory's button.
    QLineEdit *AddUserField(QFormLayout *form, const QString &label, int editId, int buttonId, int32_t &userId);

    QList<QWidget *> m_inputs;

private:
    int m_templateId = 0;
};

// "Общее": name, content, kind, storage place, category, author, created.
class VDlgSearchGeneral : public VSearchPage
{
    Q_OBJECT
public:
    explicit VDlgSearchGeneral(QWidget *parent);
    void SaveData(VSearchQuery &query) override;
    void Reset() override;
    VHistoryComboBox *NameField() const { return m_name; }

private:
    VHistoryComboBox *m_name = nullptr;
    VHistoryComboBox *m_content = nullptr;
    VHistoryComboBox *m_kind = nullptr;
    VHistoryComboBox *m_place = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_author = nullptr;
    int32_t m_authorId = 0;
    VDatePicker *m_createdFrom = nullptr;
    VDatePicker *m_createdTo = nullptr;
};

// "Входящий/Исходящий": numbers and dates of incoming and outgoing documents.
class VDlgSearchInOut : public VSearchPage
{
    Q_OBJECT
public:
    explicit VDlgSearchInOut(QWidget *parent);
    void SaveData(VSearchQuery &query) override;
    void Reset() override;

private:
    QList<VHistoryComboBox *> m_fields;
    VDatePicker *m_correspondentFrom = nullptr;
    VDatePicker *m_correspondentTo = nullptr;
    VDatePicker *m_replyFrom = nullptr;
    VDatePicker *m_replyTo = nullptr;
};

// "Заем": who holds the document, why and when.
class VDlgSearchLoan : public VSearchPage
{
    Q_OBJECT
public:
    explicit VDlgSearchLoan(QWidget *parent);
    void SaveData(VSearchQuery &query) override;
    void Reset() override;

private:
    QLineEdit *m_holder = nullptr;
    int32_t m_holderId = 0;
    VHistoryComboBox *m_intentions = nullptr;
    VDatePicker *m_borrowFrom = nullptr;
    VDatePicker *m_borrowTo = nullptr;
    VDatePicker *m_returnFrom = nullptr;
    VDatePicker *m_returnTo = nullptr;
};

// "Полнотекстовый": words in the whole text; while it holds a text, the
// other pages are disabled.
class VDlgSearchFullText : public VSearchPage
{
    Q_OBJECT
public:
    explicit VDlgSearchFullText(QWidget *parent);
    void SaveData(VSearchQuery &query) override;
    void Reset() override;
    void EnableControls(bool) override {}
    VHistoryComboBox *Field() const { return m_words; }

private:
    void OnTextChanged();

    VHistoryComboBox *m_words = nullptr;
    VFullTextSwitch m_switch;
};

// "Файл": extension, size, encoding and modification of the file.
class VDlgSearchFile : public VSearchPage
{
    Q_OBJECT
public:
    explicit VDlgSearchFile(QWidget *parent);
    void SaveData(VSearchQuery &query) override;
    void Reset() override;

private:
    QLineEdit *m_extension = nullptr;
    QLineEdit *m_sizeFrom = nullptr;
    QLineEdit *m_sizeTo = nullptr;
    QComboBox *m_encoding = nullptr;
    VDatePicker *m_modifiedFrom = nullptr;
    VDatePicker *m_modifiedTo = nullptr;
    QLineEdit *m_workingFolder = nullptr;
    QPushButton *m_browse = nullptr;
};

// "Результат": how many documents and how much of their text come back.
class VDlgSearchResult : public VSearchPage
{
    Q_OBJECT
public:
    explicit VDlgSearchResult(QWidget *parent);
    void SaveData(VSearchQuery &query) override;
    void EnableControls(bool) override {}
    // "Отображать не более:" is one setting with the folder search's: a
    // number typed here is kept when the window goes, searched with or not.
    void KeepMaximum();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What the folder search set since shows here, unless typed over.
    void FollowMaximum();

    QLineEdit *m_maxCount = nullptr;
    QLineEdit *m_fragmentLength = nullptr;
    QLineEdit *m_fragmentLines = nullptr;
};
