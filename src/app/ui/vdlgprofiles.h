#pragma once

#include "vconnectionprofile.h"
#include "vhelpdialog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The list of connection profiles (dialog 447). Edits the array it is
// given: a removed profile stays in the array with an empty name, so the
// rows' array indexes stay valid; whoever opened the dialog saves the array
// on OK.
class VDlgProfiles : public VHelpDialog
{
    Q_OBJECT
public:
    // profilesIni keeps the column widths.
    VDlgProfiles(VConnectionProfileArray &profiles, int32_t &current, const QString &profilesIni, QWidget *parent);

    QTreeWidget *List() const { return m_list; }

    static constexpr int kTemplateId = 447;
    static constexpr int kListId = 3494;
    static constexpr int kAddId = 3041;
    static constexpr int kCopyId = 3046;
    static constexpr int kEditId = 3044;
    static constexpr int kDeleteId = 3047;

protected:
    bool ValidateAndSave() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillRow(QTreeWidgetItem *row, int index);
    QTreeWidgetItem *SelectedRow() const;
    void SelectRow(QTreeWidgetItem *row);
    void AddProfile(VConnectionProfile profile);
    void OnAdd();
    void OnCopy();
    void OnEdit();
    void OnDelete();

    VConnectionProfileArray &m_profiles;
    int32_t &m_current;
    QString m_profilesIni;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
};

// Loads every profile of the settings' Profiles.ini, lets the user edit
// them, and stores them again when the dialog ends with OK. The owner is
// the active window when none is given. Returns whether OK ended it.
bool EditConnectionProfiles(QWidget *owner = nullptr);
