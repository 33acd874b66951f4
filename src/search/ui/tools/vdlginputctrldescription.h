#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A developer's tool for the context help of dialogs (dialog 638 "Input Ctrl
// Description"): for one control of a dialog it finds the control's symbol
// in the resource header, takes a description and appends it as a line of a
// string table to the output file; "HTML" writes a help page listing every
// control of the dialog with its description.
//
// No menu opens it. With TESSIVO_CONTROL_DESCRIPTIONS=1 in the environment,
// Ctrl+Shift+F12 on a control of any window opens it for that control.
//
// Its three paths live in win.ini, section [TESSIVO1]: ResourceFile,
// OutputFile and HTMLFiles. It reads from anywhere but writes only inside
// its folder of the user's data (DataFolder), refusing any other target.
class VDlgInputCtrlDescription : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 638;
    static constexpr int kIdId = 1003;
    static constexpr int kSymbolId = 3340;
    static constexpr int kDescriptionId = 1000;
    static constexpr int kResourceId = 1001;
    static constexpr int kOutputId = 1002;
    static constexpr int kHtmlPathId = 1005;
    static constexpr int kWriteId = 1004;
    static constexpr int kHtmlId = 1026;

    // described: the dialog whose control is described (and whose controls
    // the page lists); controlId -1 is a plain static text; dialogId 0 for
    // none; page: the described dialog is a tab of a sheet.
    VDlgInputCtrlDescription(QWidget *described, int controlId, int dialogId, const QString &description = QString(),
                             bool page = false);

    // Checks the control first: a plain static, an id the header does not
    // know, or a description the developer does not want to edit close the
    // tool before it shows (Rejected).
    int exec() override;
    // The same checks without running it; false when the tool would close.
    bool Prepare();

    // The folder it writes into, made when missing.
    static QString DataFolder();
    // Whether the path may be written: an absolute file path whose folder,
    // links resolved, lies inside DataFolder, and whose name is a plain name.
    static bool MayWrite(const QString &path);

    // The symbol of the id in the resource header; empty when none.
    QString FindResourceSymbol(int id);
    // The description of the id in the output file (doubled quotes made
    // single); with fallback, the string table's text when there is none.
    bool FindDescription(int id, QString &description, bool fallback);

    // The boxes, for tests and the key that opens the tool.
    QString ResourcePath() const;
    QString OutputPath() const;
    QString HtmlPath() const;
    void SetPaths(const QString &resource, const QString &output, const QString &html);
    void SetDescription(const QString &text);
    QString Description() const;

    // The page the HTML button writes, without writing it.
    QString HtmlPage() const;

    // "Write and Close" and "HTML"; false when the tool stays open.
    bool OnWriteAndClose();
    bool OnHtml();

    // How a written page is opened (the shell's "edit" verb); tests replace it.
    using Opener = std::function<void(const QString &path)>;
    static void SetOpener(Opener opener);

public slots:
    void reject() override;

private:
    void SaveSettings() const;
    QString SymbolOf(int id, bool quiet);
    bool Refuse(const QString &path);

    QPointer<QWidget> m_described;
    int m_controlId = 0;
    int m_dialogId = 0;
    bool m_page = false;
    bool m_prepared = false;
    bool m_prepareResult = false;

    QLineEdit *m_id = nullptr;
    QLineEdit *m_symbol = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_resource = nullptr;
    QLineEdit *m_output = nullptr;
    QLineEdit *m_html = nullptr;
    QPushButton *m_write = nullptr;
    QPushButton *m_htmlButton = nullptr;
};

// Installs the key that opens the tool when TESSIVO_CONTROL_DESCRIPTIONS is
// "1" in the environment; does nothing otherwise.
void InstallControlDescriptionTool();
