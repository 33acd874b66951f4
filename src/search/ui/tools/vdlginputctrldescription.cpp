/*
 * A tool for writing help texts for the controls of a dialog. Ctrl+Shift+F12 on a control reaches
 * an application-wide event filter, which finds the enclosing page or dialog and opens this
 * dialog. Prepare looks up the control's symbol in a resource header and an earlier description in
 * the output file; the user then appends a string table entry to that file or has an HTML draft
 * made for the whole dialog. The files are read again at each lookup, as Windows-1251 text. Both
 * outputs must pass MayWrite, which confines them to DataFolder.
 */
#include "vdlginputctrldescription.h"
#include "vfilewriter.h"
#include "vsystemerrors.h"

#include "vaskuser.h"
#include "vcontrolid.h"
#include "vcp1251.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vnamevalidator.h"
#include "vpropertysheet.h"
#include "vresizabledialog.h"
#include "vrunprogram.h"
#include "vstringtable.h"
#include "vworkdir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("TESSIVO1");
const QString kResourceKey = QStringLiteral("ResourceFile");
const QString kOutputKey = QStringLiteral("OutputFile");
const QString kHtmlKey = QStringLiteral("HTMLFiles");
// Starts a new output file and leaves the table open: entries are appended after BEGIN, and the
// first line reminds the person to add END when finished.
const QByteArray kHeader = "по окончании заполнения добавить в конце END\r\n\r\nSTRINGTABLE PRELOAD DISCARDABLE\r\nBEGIN\r\n";

// A static inside the function exists from its first use, whatever the order in which globals are
// built. While it is empty, OnHtml starts an editor instead.
VDlgInputCtrlDescription::Opener &OpenerSlot()
{
    static VDlgInputCtrlDescription::Opener opener;
    return opener;
}

// Shows the error itself and leaves data as it was when the file cannot be opened, so callers just
// stop. The inserted texts are escaped because the message uses {b} and {n} as markup.
bool ReadWhole(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AskUser(QStringLiteral("Ошибка при работе с файлом {b}%1{n}:\r\n%2").arg(EscapeMarkup(path), EscapeMarkup(file.errorString())), QString(),
                VMB::Ok | VMB::IconHand);
        return false;
    }
    data = file.readAll();
    return true;
}

QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Creates the folder on each call, because MayWrite resolves it with canonicalFilePath, which
// gives an empty string for a folder that does not exist.
QString VDlgInputCtrlDescription::DataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/tessivo/ControlDescriptions");
    QDir().mkpath(folder);
    return folder;
}

// Accepts a path only if its nearest existing folder, with links resolved, is DataFolder or lies
// below it. For a file in a subfolder HelpFiles not made yet, the search steps up to DataFolder,
// rest becomes "HelpFiles/", and the path is accepted. The callers make the missing folders
// afterwards.
bool VDlgInputCtrlDescription::MayWrite(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // Folds "." and ".." in the text first, so the checks below see the plain folder and name.
    const QFileInfo info(QDir::cleanPath(path));
    if (!VNameValidator::Accepts(VNameValidator::Kind::FileName, info.fileName()))
        return false;
    // A link in the target's place could lead anywhere.
    if (info.isSymLink())
        return false;
    const QString root = QFileInfo(DataFolder()).canonicalFilePath();
    // The nearest folder that exists, with its links resolved, decides.
    QString folder = info.absolutePath();
    QString rest;
    while (!QFileInfo::exists(folder)) {
        const QFileInfo step(folder);
        // At the top of the file system a folder is its own parent; without this test the loop
        // would not end if that did not exist either.
        if (step.fileName() == QLatin1String("..") || folder == step.absolutePath())
            return false;
        rest = step.fileName() + u'/' + rest;
        folder = step.absolutePath();
    }
    if (rest.contains(QLatin1String("..")))
        return false;
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps out neighbours that share the beginning of the name, such as
    // ControlDescriptions2. An empty root means the folder could not be resolved and refuses the
    // path.
    return !root.isEmpty() && (resolved == root || resolved.startsWith(root + u'/'));
}

void VDlgInputCtrlDescription::SetOpener(Opener opener)
{
    OpenerSlot() = std::move(opener);
}

// Builds the controls and fills in the stored paths, but reads neither the header nor the output
// file; that waits for Prepare. The described widget is this dialog's parent and later the source
// of HtmlPage.
VDlgInputCtrlDescription::VDlgInputCtrlDescription(QWidget *described, int controlId, int dialogId,
                                                   const QString &description, bool page)
    : QDialog(described)
    , m_described(described)
    , m_controlId(controlId)
    , m_dialogId(dialogId)
    , m_page(page)
{
    setWindowTitle(QStringLiteral("Input Ctrl Description"));
    auto *grid = new QGridLayout(this);
    const auto edit = [this](int id, int limit, bool readOnly) {
        auto *line = new QLineEdit(this);
        line->setMaxLength(limit);
        line->setReadOnly(readOnly);
        SetControlId(line, id);
        return line;
    };
    m_id = edit(kIdId, 32, true);
    m_id->setText(QString::number(controlId));
    m_symbol = edit(kSymbolId, 128, true);
    grid->addWidget(new QLabel(QStringLiteral("ID:"), this), 0, 0);
    grid->addWidget(m_id, 0, 1);
    grid->addWidget(m_symbol, 0, 2);
    m_description = new QPlainTextEdit(description, this);
    SetControlId(m_description, kDescriptionId);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0);
    grid->addWidget(m_description, 1, 1, 1, 2);

    const QString winIni = WinIniPath();
    const QString data = DataFolder();
    m_resource = edit(kResourceId, 260, false);
    m_resource->setText(VProfile::GetString(winIni, kSection, kResourceKey, QStringLiteral("full_path_to_resource.h")));
    m_output = edit(kOutputId, 260, false);
    m_output->setText(VProfile::GetString(winIni, kSection, kOutputKey, data + QStringLiteral("/Output.h")));
    m_html = edit(kHtmlPathId, 260, false);
    m_html->setText(
        VProfile::GetString(winIni, kSection, kHtmlKey, data + QStringLiteral("/HelpFiles/Output.html")));
    grid->addWidget(new QLabel(QStringLiteral("Resource.h"), this), 2, 0);
    grid->addWidget(m_resource, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Output:"), this), 3, 0);
    grid->addWidget(m_output, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("HTML file:"), this), 4, 0);
    grid->addWidget(m_html, 4, 1, 1, 2);

    auto *buttons = new QHBoxLayout;
    m_write = new QPushButton(QStringLiteral("Write and Close"), this);
    m_write->setDefault(true);
    SetControlId(m_write, kWriteId);
    m_htmlButton = new QPushButton(QStringLiteral("HTML"), this);
    SetControlId(m_htmlButton, kHtmlId);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    SetControlId(cancel, 2);
    buttons->addStretch();
    buttons->addWidget(m_write);
    buttons->addWidget(m_htmlButton);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 5, 0, 1, 3);

    connect(m_write, &QPushButton::clicked, this, &VDlgInputCtrlDescription::OnWriteAndClose);
    connect(m_htmlButton, &QPushButton::clicked, this, &VDlgInputCtrlDescription::OnHtml);
    connect(cancel, &QPushButton::clicked, this, &VDlgInputCtrlDescription::reject);
}

QString VDlgInputCtrlDescription::ResourcePath() const { return m_resource->text(); }
QString VDlgInputCtrlDescription::OutputPath() const { return m_output->text(); }
QString VDlgInputCtrlDescription::HtmlPath() const { return m_html->text(); }
QString VDlgInputCtrlDescription::Description() const { return m_description->toPlainText(); }
void VDlgInputCtrlDescription::SetDescription(const QString &text) { m_description->setPlainText(text); }

// Call this before the first Prepare or exec: Prepare reads from these paths, may rename the HTML
// file, and keeps its result.
void VDlgInputCtrlDescription::SetPaths(const QString &resource, const QString &output, const QString &html)
{
    m_resource->setText(resource);
    m_output->setText(output);
    m_html->setText(html);
}

// Finds the name a resource header gives to a number, or returns an empty string. If the header
// cannot be read, the fields and the write button are closed. quiet silences only the message for
// a line without a name; a read error is shown either way.
QString VDlgInputCtrlDescription::SymbolOf(int id, bool quiet)
{
    QByteArray data;
    if (!ReadWhole(ResourcePath(), data)) {
        m_id->setEnabled(false);
        m_symbol->setEnabled(false);
        m_description->setEnabled(false);
        m_write->setEnabled(false);
        return QString();
    }
    const QString text = VCp1251::ToUnicode(data);
    // A definition line: the word define, the symbol, blanks, the id.
    const QRegularExpression line(QStringLiteral("(^|\\n)([^\\n]*?)[ \\t]+%1[ \\t]*\\r?(?=\\n|$)").arg(id));
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch())
        return QString();
    const QStringList words = match.captured(2).split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        if (!quiet)
            AskUser(QStringLiteral("Constant'a для такого значения ( Id=%1 ) в RESOURCE.H не найден !!!\r\n\r\nТАКОГО "
                                   "БЫТЬ НЕ ДОЛЖНО, НЕДОРАБОТКА В ПРОГРАММЕ ИЛИ ОБЩИЙ CRASH В РЕСУРСЕ!")
                        .arg(id),
                    QString(), VMB::Ok | VMB::IconHand);
        return QString();
    }
    return words.last();
}

QString VDlgInputCtrlDescription::FindResourceSymbol(int id)
{
    return SymbolOf(id, false);
}

// Takes the description from the symbol's last entry in the output file. With fallback, a missing
// symbol, file or entry is replaced by the string resource of the same id; a file that exists but
// cannot be opened gives false without trying that.
bool VDlgInputCtrlDescription::FindDescription(int id, QString &description, bool fallback)
{
    const auto fallBack = [&] {
        if (!fallback)
            return false;
        description = LoadResString(id);
        return !description.isEmpty();
    };
    const QString symbol = SymbolOf(id, true);
    if (symbol.isEmpty())
        return fallBack();
    // Tested first because the file does not exist before the first entry, and ReadWhole would
    // show an error for it.
    if (!QFileInfo::exists(OutputPath()))
        return fallBack();
    QByteArray data;
    if (!ReadWhole(OutputPath(), data))
        return false;
    const QString text = VCp1251::ToUnicode(data);
    // The blanks on both sides keep IDC_NAME from matching inside IDC_NAME2.
    const QRegularExpression blankSymbol(QStringLiteral("[ \\t]%1[ \\t]").arg(QRegularExpression::escape(symbol)));
    qsizetype at = -1;
    // OnWriteAndClose only appends, so an edited description stands below the older one and the
    // last match is the current one. The position is left on the blank after the symbol.
    for (auto it = blankSymbol.globalMatch(text); it.hasNext();)
        at = it.next().capturedEnd() - 1;
    if (at < 0)
        return fallBack();
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    qsizetype end = text.indexOf(u'\n', at);
    if (end < 0)
        end = text.size();
    QString quoted = text.mid(at, end - at);
    if (quoted.endsWith(u'\r'))
        quoted.chop(1);
    quoted = quoted.trimmed();
    if (quoted.size() < 2)
        return fallBack();
    // Drops the outer quotes and undoes the doubling done when writing: "Press ""OK""" in the file
    // becomes Press "OK".
    description = quoted.mid(1, quoted.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return true;
}

// Does the lookups and asks the question once, then keeps the answer, so a second call repeats no
// message. The result starts as false, so each early return below stands as a refusal.
bool VDlgInputCtrlDescription::Prepare()
{
    if (m_prepared)
        return m_prepareResult;
    m_prepared = true;
    m_prepareResult = false;
    if (m_controlId == -1) {
        AskUser(QStringLiteral("Это обычный статик, его описывать не надо ( Id=-1 )"), QString(), VMB::Ok);
        return false;
    }
    const QString symbol = SymbolOf(m_controlId, false);
    if (symbol.isEmpty()) {
        AskUser(QStringLiteral("Control_ID с таким значением ( Id=%1 ) в RESOURCE.H не найден !!!\r\n\r\nСкорее всего "
                               "это MFC-шный define, его нет в нашем ресурсе и его надо там сперва добавить ручками.")
                    .arg(m_controlId),
                QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    m_symbol->setText(symbol);
    // The key filter passes 0 when it finds no page or dialog above the control; the HTML name and
    // the search for an earlier description are then skipped.
    if (m_dialogId != 0) {
        const QString dialogSymbol = SymbolOf(m_dialogId, true);
        // Keeps the folder and names the file after the dialog: HelpFiles/Output.html becomes
        // HelpFiles/IDD_SAMPLE.html for the symbol IDD_SAMPLE.
        if (!dialogSymbol.isEmpty())
            m_html->setText(QFileInfo(HtmlPath()).absolutePath() + u'/' + dialogSymbol + QStringLiteral(".html"));
        QString existing;
        if (FindDescription(m_controlId, existing, false)) {
            const QString question =
                QStringLiteral("Описание\r\n\r\n{b}%1{n}\r\n\r\nуже прописано {b}в нашем файле{n}. Редактировать?")
                    .arg(existing);
            // Declining means that the dialog does not open. Accepting loads the old text, and
            // writing it later adds a new entry that lookups prefer.
            if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
                return false;
            m_description->setPlainText(existing);
        }
    }
    m_prepareResult = true;
    return true;
}

// A refusal returns before the dialog is shown and does not pass through reject, so the paths are
// not stored then.
int VDlgInputCtrlDescription::exec()
{
    if (!Prepare())
        return QDialog::Rejected;
    return QDialog::exec();
}

// Stores the resource and output paths. The HTML path, which Prepare may have renamed for one
// dialog, is not stored.
void VDlgInputCtrlDescription::SaveSettings() const
{
    const QString winIni = WinIniPath();
    VProfile::WriteString(winIni, kSection, kResourceKey, ResourcePath());
    VProfile::WriteString(winIni, kSection, kOutputKey, OutputPath());
}

// Qt also comes here for Escape and for closing the window, so edited paths are kept on those ways
// out too.
void VDlgInputCtrlDescription::reject()
{
    SaveSettings();
    QDialog::reject();
}

bool VDlgInputCtrlDescription::Refuse(const QString &path)
{
    AskUser(QStringLiteral("Файл {b}%1{n} можно записать только в папку {b}%2{n}.").arg(EscapeMarkup(path), EscapeMarkup(DataFolder())), QString(),
            VMB::Ok | VMB::IconExclamation);
    return false;
}

// The path is checked before anything is created, the header goes in before the first entry, and
// the paths are stored only once the entry is written. Each failure returns with the dialog still
// open.
bool VDlgInputCtrlDescription::OnWriteAndClose()
{
    const QString path = OutputPath();
    if (!MayWrite(path))
        return Refuse(path);
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (const VWriteResult created = VFileWriter::WriteFile(path, VCp1251::FromUnicode(QString::fromUtf8(kHeader)));
            !created) {
            AskUser(QStringLiteral("Create output file error\r\n%1").arg(FormatSystemError(created.error)), QString(),
                    VMB::Ok | VMB::IconHand);
            return false;
        }
    }
    QString description = Description();
    description.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    // The blanks around the symbol are part of the format, since FindDescription finds an entry by
    // them. Both values go in with one arg call, so a %1 typed in the description is written as it
    // stands.
    const QString line = QStringLiteral("    %1   \"%2\"\r\n").arg(m_symbol->text(), description);
    // The line goes on whole or not at all; when it does not, the dialog
    // stays open with the description typed.
    if (const VWriteResult appended = VFileWriter::AppendToFile(path, VCp1251::FromUnicode(line)); !appended) {
        AskUser(QStringLiteral("Ошибка при работе с файлом {b}%1{n}:\r\n%2")
                    .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(appended.error))),
                QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    SaveSettings();
    QDialog::accept();
    return true;
}

// Drafts a help page with a block for each descendant widget that has a usable id. The heading of
// a block shows class, text, symbol and id, and its last words tell the person to delete that
// line.
QString VDlgInputCtrlDescription::HtmlPage() const
{
    // The lookups are not const, because SymbolOf closes controls when the header cannot be read.
    auto *self = const_cast<VDlgInputCtrlDescription *>(this);
    QString page = QStringLiteral(
        "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
        "<title>Tessivo Версия 2.5 Справка</title>\r\n</head>\r\n"
        "<body bgcolor=\"#FFFFFF\" background=\"back.jpg\">\r\n"
        "<table border=\"0\"><tr><td><img src=\"logo.gif\" width=\"50\" height=\"44\"></td>"
        "<td><font face=\"Verdana\" size=\"5\"><b>Tessivo</b></font></td></tr></table>\r\n");
    const QString caption = m_described ? m_described->windowTitle() : QString();
    page += QStringLiteral("<p><font face=\"Verdana\"><strong>%1 %2</strong></font></p>\r\n<p>&nbsp;</p>\r\n")
                .arg(m_page ? QStringLiteral("Закладка") : QStringLiteral("Диалог"), Escaped(caption));
    if (m_described) {
        for (QWidget *child : m_described->findChildren<QWidget *>()) {
            const int id = ControlId(child);
            if (id == 0 || id == -1)
                continue;
            QString text;
            if (auto *button = qobject_cast<QAbstractButton *>(child))
                text = button->text();
            else if (auto *label = qobject_cast<QLabel *>(child))
                text = label->text();
            else if (auto *line = qobject_cast<QLineEdit *>(child))
                text = line->text();
            QString description;
            self->FindDescription(id, description, true);
            const QString head = QStringLiteral("%1 <b>%2</b> ( %3 %4 ) - строчку удалить")
                                     .arg(QString::fromLatin1(child->metaObject()->className()), Escaped(text),
                                          self->SymbolOf(id, true))
                                     .arg(id);
            page += QStringLiteral("%1<br><font face=\"Verdana\" size=\"2\"><img border=\"0\" src=\"arrow1.GIF\" "
                                   "width=\"15\" height=\"15\"><b>&nbsp;&nbsp;-&nbsp;</b>&nbsp; %2</font><p></p>\r\n")
                        .arg(head, Escaped(description));
        }
    }
    page += QStringLiteral("<p>&nbsp;</p>\r\n<p>&nbsp;</p>\r\n<p align=\"right\"><font face=\"Verdana\" size=\"1\">"
                           "<a href=\"http://www.orvant.ru/tessivo/\">www.orvant.ru</a></font></p>\r\n</body>\r\n"
                           "</html>\r\n");
    return page;
}

bool VDlgInputCtrlDescription::OnHtml()
{
    const QString path = HtmlPath();
    if (!MayWrite(path))
        return Refuse(path);
    const QString page = HtmlPage();
    if (QFileInfo::exists(path)
        && AskUser(QStringLiteral("Файл\r\n{b}%1{n} уже существует!!!\r\n\r\nПерезаписать?").arg(EscapeMarkup(path)), QString(),
                   VMB::YesNo | VMB::IconQuestion)
               != VMB::IdYes)
        return false;
    // MayWrite accepts paths whose folders do not exist yet, so they are made here, after the user
    // has agreed to overwrite an existing file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const VWriteResult written = VFileWriter::WriteFile(path, VCp1251::FromUnicode(page)); !written) {
        AskUser(QStringLiteral("Ошибка при работе с файлом {b}%1{n}:\r\n%2")
                    .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(written.error))),
                QString(), VMB::Ok | VMB::IconHand);
    } else if (OpenerSlot()) {
        OpenerSlot()(path);
    } else {
        RunProgram(QStringLiteral("edit"), path, QString(), QString(), nullptr);
    }
    SaveSettings();
    QDialog::accept();
    return true;
}

namespace {

// Ctrl+Shift+F12 on a control opens the tool for it.
class ControlDescriptionKey : public QObject
{
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees the events of other objects too; returning false
    // hands an event on. The type is tested before the cast, which is valid only for key events.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F12 || key->modifiers() != (Qt::ControlModifier | Qt::ShiftModifier))
            return false;
        auto *control = qobject_cast<QWidget *>(watched);
        if (!control || ControlId(control) == 0)
            return false;
        int dialogId = 0;
        bool page = false;
        QWidget *described = control->window();
        // Climbs to the nearest enclosing page or dialog. A page is met before the sheet around
        // it, so the description belongs to the page; if neither is found, the top-level window is
        // used with dialog id 0.
        for (QWidget *up = control->parentWidget(); up; up = up->parentWidget()) {
            if (auto *propertyPage = qobject_cast<VPropertyPage *>(up)) {
                described = propertyPage;
                dialogId = propertyPage->TemplateId();
                page = true;
                break;
            }
            if (auto *dialog = qobject_cast<VResizableDialog *>(up)) {
                described = dialog;
                dialogId = dialog->TemplateId();
                break;
            }
        }
        VDlgInputCtrlDescription tool(described, ControlId(control), dialogId, QString(), page);
        tool.exec();
        // The key counts as handled even when Prepare refused and no dialog was shown.
        return true;
    }
};

} // namespace

// Needs the application object: a call before it exists does nothing, and a later one can still
// succeed. The static pointer keeps a repeated call from adding a second filter, and the
// application owns the one installed.
void InstallControlDescriptionTool()
{
    static ControlDescriptionKey *installed = nullptr;
    if (installed || qEnvironmentVariable("TESSIVO_CONTROL_DESCRIPTIONS") != QLatin1String("1") || !qApp)
        return;
    installed = new ControlDescriptionKey(qApp);
    qApp->installEventFilter(installed);
}
