#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class VHistoryComboBox;
class VSpinButton;

// The part the registration dialogs and the incoming card share: where a
// new document comes from (a file, a template, a storage place) with the
// browsing of each, and the working folder with its check box. The controls
// are the dialog's own children and carry the usual control ids.
class VDocSourceRows : public QObject
{
    Q_OBJECT
public:
    explicit VDocSourceRows(QWidget *dialog);

    // The picture, the three radio buttons and the four source rows (the
    // hidden anchor row first), from x to x + width; answers the y below them.
    int Build(int x, int y, int width, int step);
    // The working-folder check box at x, its combo from fieldX up to the
    // browse button, which ends at right.
    void BuildWorkFolderRow(int x, int y, int labelWidth, int fieldX, int right);

    // The name field that the chosen file or template names when it is empty.
    void SetNameField(QLineEdit *name) { m_name = name; }
    // The source file the working-folder rule proposes the folder of.
    void SetPath(const QString *path) { m_path = path; }
    // Told the new choice when a radio button is clicked.
    std::function<void(int source)> onSourceChosen;
    // Whether the template choice starts from the template chosen before,
    // and whether the name field takes the focus after it.
    bool templateStartsFromChosen = false;
    bool focusNameAfterTemplate = true;

    void BrowseFile();
    bool ChooseTemplate();
    void BrowseWorkFolder();
    // Cleared: no folder. Set: with no source file the first history entry,
    // else the source file's folder. The folder and its browsing follow.
    void ApplyWorkingFolderRule();
    // The pictures of the four browse buttons; the histories of the rows.
    void SetupButtons();
    void LoadHistories();
    void AddToHistories(bool withFile);
    QString FileText() const;

    int32_t templateHandle = -1;
    QString templateName;
    QString templateExtension;

    QLabel *picture = nullptr;
    QRadioButton *radioFile = nullptr;
    QRadioButton *radioTemplate = nullptr;
    QRadioButton *radioStorage = nullptr;
    VHistoryComboBox *placeCombo = nullptr;
    VHistoryComboBox *fileCombo = nullptr;
    VHistoryComboBox *templateCombo = nullptr;
    VHistoryComboBox *storageCombo = nullptr;
    QPushButton *placeBrowse = nullptr;
    QPushButton *fileBrowse = nullptr;
    QPushButton *templateBrowse = nullptr;
    QPushButton *storageBrowse = nullptr;
    QCheckBox *workFolderCheck = nullptr;
    VHistoryComboBox *workFolder = nullptr;
    QPushButton *workFolderBrowse = nullptr;

private:
    void NameAfter(const QString &path);

    QWidget *m_dialog;
    QLineEdit *m_name = nullptr;
    const QString *m_path = nullptr;
};

// A number field with the separate up-down control beside it, both with
// their ids; the range goes from 0 to the largest int.
VSpinButton *MakeNumberField(QWidget *parent, int editId, int spinId, int x, int y, int width, QLineEdit *&edit);
