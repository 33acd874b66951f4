#pragma once

#include "vfiletypeverbs.h"
#include "vhelpdialog.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class VDocumentRecord;

// "Настройка приложения": the viewer and the editor of text documents of one
// code page, and whether they get the file's short name.
class VDlgApplicationSetup : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 493;
    enum : int { kPromptId = 3683, kViewerId = 3358, kViewerBrowseId = 3066, kEditorId = 3357, kEditorBrowseId = 3065,
                 kShortNameId = 3203 };
    VDlgApplicationSetup(QWidget *parent, const QString &codePageName, QString *viewer, QString *editor,
                         int *shortName);
    QLineEdit *m_viewer = nullptr;
    QLineEdit *m_editor = nullptr;

protected:
    bool ValidateAndSave() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Browse(QLineEdit *target, QLineEdit *other);
    QString *m_viewerOut;
    QString *m_editorOut;
    int *m_shortNameOut;
    QCheckBox *m_shortName = nullptr;
    bool m_firstBrowse = true;
};

// "Приложения": which of the programs the desktop offers for a file type
// this program uses to view and to edit documents of that type. The choice
// goes to the user's own store at once.
class VDlgApplications : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 495;
    enum : int { kIconId = 3348, kExtensionId = 3349, kDescriptionId = 3243, kListId = 3391, kViewId = 3358,
                 kEditId = 3357 };
    VDlgApplications(QWidget *parent, const QString &extension);
    // The use of a verb as the list shows it.
    QString UseText(int index) const;
    QTreeWidget *m_list = nullptr;
    QCheckBox *m_view = nullptr;
    QCheckBox *m_edit = nullptr;
    const VFileTypeVerbs &Verbs() const { return m_verbs; }

protected:
    void OnInitDialog() override;

private:
    void Fill();
    void Reload();
    void OnRowChanged();
    void OnViewClicked(bool checked);
    void OnEditClicked(bool checked);
    QString m_extension;
    VFileTypeVerbs m_verbs;
};

// "Открыть при помощи": the documents are opened once with a chosen verb or
// program, for viewing or for editing.
class VDlgOpenWith : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 534;
    enum : int { kIconId = 3267, kNameId = 3351, kTypeId = 3353, kListId = 3391, kViewId = 3512, kEditId = 1024,
                 kBrowseId = 3057 };
    // mode: 0 view, 1 edit (proposed, then chosen).
    VDlgOpenWith(QWidget *parent, const VDocumentRecord &record, VFileTypeVerbs *verbs, int mode);
    const QString &Program() const { return m_program; }
    int Mode() const { return m_mode; }
    QTreeWidget *m_list = nullptr;
    QRadioButton *m_viewMode = nullptr;
    QRadioButton *m_editMode = nullptr;

protected:
    bool ValidateAndSave() override;

private:
    VFileTypeVerbs *m_verbs;
    int m_mode;
    QString m_program;
};

// The open-with choice for a document: the dialog over parent with the verbs
// of the document's type and the proposed mode (0 view, 1 edit). On OK true
// with the chosen program, or else the chosen verb's name (one of them may be
// set), and the chosen mode.
bool ChooseOpenWith(QWidget *parent, const VDocumentRecord &record, int proposedMode, QString *program,
                    QString *verb, int *mode);
