#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;
class QTabWidget;
class VPropertySheet;

// One page of a property sheet. Its controls may be made at construction;
// its window counts as created the first time it is shown, when OnInitDialog
// runs. Only created pages take part in the sheet's OK.
class VPropertyPage : public QWidget
{
    Q_OBJECT
public:
    VPropertyPage(int templateId, const QString &title, QWidget *parent = nullptr);

    int TemplateId() const { return m_templateId; }
    const QString &Title() const { return m_title; }
    bool IsCreated() const { return m_created; }
    VPropertySheet *Sheet() const { return m_sheet; }

    // The page is about to be shown; false refuses it (the sheet stays on
    // the page it was on).
    virtual bool OnSetActive() { return true; }
    // The page is about to be left or the sheet closed with OK: reads and
    // checks its fields; false keeps the user on it.
    virtual bool OnKillActive() { return true; }
    // The sheet closes with OK; false keeps it open.
    virtual bool OnApply() { OnOK(); return true; }
    virtual void OnOK() {}
    virtual void OnCancel() {}

    // Runs OnInitDialog once.
    void Create();

protected:
    // Runs once, when the page is first shown.
    virtual void OnInitDialog() {}

private:
    friend class VPropertySheet;
    int m_templateId;
    QString m_title;
    bool m_created = false;
    VPropertySheet *m_sheet = nullptr;
};

// The one property sheet of the program: pages on tabs, the buttons "ОК",
// "Отмена", "Применить" (hidden unless asked for) and "Справка", field help
// on F1 and the page that was active when it closed. Pages are not owned.
class VPropertySheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IdOk = 1;
    static constexpr int IdCancel = 2;
    static constexpr int IdHelp = 9;
    static constexpr int IdApply = 0x3021;

    VPropertySheet(const QString &caption, QWidget *parent = nullptr, int startPage = 0);
    ~VPropertySheet() override;

    void AddPage(VPropertyPage *page);
    int GetPageCount() const { return int(m_pages.size()); }
    VPropertyPage *GetPage(int index) const;
    VPropertyPage *GetActivePage() const;
    int GetActiveIndex() const;
    // Switches to the page (its OnSetActive may refuse); false when refused.
    bool SetActivePage(int index);
    bool SetActivePage(VPropertyPage *page);
    // The page that was active at the last command (the sheet's end included).
    int ActivePageMember() const { return m_activePage; }

    void SetDefaultButtonTexts();
    void SetButtonText(int id, const QString &text);
    void EnableButton(int id, bool enable);
    QString ButtonText(int id) const { return m_buttonTexts.value(id); }
    QPushButton *Button(int id) const;
    void ShowApplyButton(bool show);
    // Help on the "Справка" button: the topic of the active page's template.
    void SetHasHelp(bool hasHelp);
    QTabWidget *TabControl() const { return m_tabs; }

    // The sheet's OK: the open page's OnKillActive, then OnApply of every
    // created page in their order; the first refusal keeps the sheet open.
    bool ApplyAll();
    // Ends the sheet with that result at once (a page's double click).
    void EndDialog(int result);

    int exec() override;

public slots:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void OnTabChange(int index);
    void OnHelp();
    void NoteActivePage();

    QTabWidget *m_tabs = nullptr;
    QList<VPropertyPage *> m_pages;
    QHash<int, QString> m_buttonTexts;
    QHash<int, QPushButton *> m_buttons;
    int m_activePage = 0;
    int m_startPage = 0;
    int m_shownIndex = -1;
    bool m_switching = false;
};
