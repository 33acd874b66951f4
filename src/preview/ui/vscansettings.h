#pragma once

#include "vnametemplate.h"
#include "vpropertysheet.h"
#include "vtwain.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class VHistoryComboBox;

// The parameters of a scan: the caller fills the sources, the chosen source
// and the current folder; the sheet fills the rest.
struct VScanParams
{
    QList<VScanSource> sources;
    int sourceIndex = -1;
    QString nameMask;
    int32_t targetFolder = -1;
    int32_t currentFolder = -1;
    int recognitionStrategy = 3;
    int imageFormat = 3; // 3 JPEG, 0 BMP
    // The scanner's own options as the options dialog set them (option
    // name, value); the scanning library has no dialog of its own.
    QList<QPair<QString, QVariant>> scannerOptions;
    // Reads what a source (by device name) offers for those options; the
    // options dialog falls back on its usual lists without it.
    std::function<bool(const QString &device, VScanOptionChoices &choices)> optionChoices;
};

// The recognition strategies in the order of their buttons.
namespace VScanStrategies {
struct Row
{
    int button;
    const char16_t *text;
    int strategy;
};
inline constexpr Row kRows[] = {
    {1200, u"Новая версия в формате RTF (рекомендуется)", 3},
    {1201, u"Новая версия в формате TXT", 4},
    {1198, u"Отдельный документ в формате RTF", 1},
    {1199, u"Отдельный документ в формате TXT", 2},
    {1203, u"Не распознавать", 0},
};
// The row of a strategy; 0 for a value no row has.
int RowOfStrategy(int strategy);
} // namespace VScanStrategies

// The text of a name-mask field for a moment in time; the number comes from
// *number, which then grows by one.
QString ResolveScanMaskField(int id, const QDateTime &now, const QString &userName, int *number);
// A mask expanded into a document name, ".." squeezed to "." again and again.
QString ExpandScanName(const VNameTemplate &nameTemplate, const QString &mask);

// The mask history of [ListScanMask]: at most 10, newest first, blanks
// trimmed, an entry equal without regard to case replaced.
void PutMaskOnTop(QStringList &history, const QString &mask);

// Chooses the folder that receives the scanned documents: an object
// reference such as "F12" in reference, false when cancelled. The object
// picker registers itself here at start-up; without it the folder button is
// disabled and the box offers the current and the remembered folders.
using VScanFolderPicker = std::function<bool(QWidget *parent, QString &reference)>;
void SetScanFolderPicker(VScanFolderPicker picker);

// Page "Настройки" of the sheet: source, name mask, target folder, format.
class DlgScanMain : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 658;
    DlgScanMain(VScanParams *params, QWidget *parent = nullptr);
    ~DlgScanMain() override;

    bool OnApply() override;
    void UpdateExample();
    // The mask menu: part entries and the history; answers the chosen id
    // (0 none). The chooser stands in for the menu's modal loop in tests.
    using MenuChooser = std::function<int(const QList<QPair<int, QString>> &entries)>;
    void OnMaskMenu(const MenuChooser &chooser = {});
    void ApplyMenuChoice(int id);
    void OnFolderSelChange();
    void OnChooseFolder();
    void OnScannerOptions();

    QListWidget *Sources() const { return m_sources; }
    QLineEdit *MaskEdit() const { return m_mask; }
    QLineEdit *Example() const { return m_example; }
    QComboBox *Formats() const { return m_formats; }
    VHistoryComboBox *Folders() const { return m_folders; }
    QString FolderLabel() const;
    QString FullPath() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddFolderToHistory(int32_t folder);
    void ShowFolderPath(int32_t folder);

    VScanParams *m_params;
    VNameTemplate m_template;
    QListWidget *m_sources = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_example = nullptr;
    QComboBox *m_formats = nullptr;
    VHistoryComboBox *m_folders = nullptr;
    QLineEdit *m_fullPath = nullptr;
    class QLabel *m_folderLabel = nullptr;
    QPushButton *m_maskButton = nullptr;
    QPushButton *m_folderButton = nullptr;
    QPushButton *m_optionsButton = nullptr;
    int32_t m_shownFolder = -1;
};

// Page "Распознавание": the recognition strategy.
class DlgScanLang : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 660;
    DlgScanLang(VScanParams *params, QWidget *parent = nullptr);
    void SelectStrategy(int strategy);
    bool OnApply() override;
    int ChosenRow() const;
    QButtonGroup *Buttons() const { return m_buttons; }

private:
    VScanParams *m_params;
    QButtonGroup *m_buttons = nullptr;
};

// The scanner's options: mode, resolution and paper source, for the
// scanning library's sources, which bring no dialog of their own.
class VScanOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    // The lists come from the source's choices where it gives them.
    VScanOptionsDialog(QList<QPair<QString, QVariant>> *options, QWidget *parent = nullptr,
                       const VScanOptionChoices &choices = {});
    QComboBox *Modes() const { return m_mode; }
    QComboBox *Resolutions() const { return m_resolution; }
    QComboBox *PaperSources() const { return m_source; }
    void accept() override;

private:
    QList<QPair<QString, QVariant>> *m_options;
    QComboBox *m_mode = nullptr;
    QComboBox *m_resolution = nullptr;
    QComboBox *m_source = nullptr;
};

// Tests answer the options dialog through this hook once it is filled.
void SetScanOptionsOpenedHook(std::function<void(VScanOptionsDialog *dialog)> hook);

// The sheet "Получить изображение"; its result as the dialog's.
int ShowScanSettings(QWidget *parent, VScanParams &params);
// Tests reach the open sheet through this hook before it runs.
void SetScanSettingsOpenedHook(std::function<void(QDialog *sheet)> hook);
