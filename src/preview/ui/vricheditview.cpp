#include "vricheditview.h"
#include "vdiagnostics.h"

#include "vallowedfolders.h"
#include "vaskuser.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vdatetimetext.h"
#include "localfilemanager.h"
#include "vdocmanipulator.h"
#include "vfilewriter.h"
#include "vconfinedfolder.h"
#include "vioexception.h"
#include "veventsounds.h"
#include "vfilereader.h"
#include "vfileviewersteps.h"
#include "vmainframeinterface.h"
#include "vmarkupdocument.h"
#include "vmarkuprenderer.h"
#include "vmarkuptext.h"
#include "vmenutables.h"
#include "vobjectlocation.h"
#include "vpreviewcommands.h"
#include "vpreviewdescriptions.h"
#include "vpreviewfiletypes.h"
#include "vpreviewtypes.h"
#include "vrtfreader.h"
#include "vreplacedialog.h"
#include "vrtfwriter.h"
#include "vterminationsignals.h"
#include "vserversession.h"
#include "vsystemerrors.h"
#include "vusergroupcache.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTimer>
#include <QTextList>
#include <QUrl>
#include <QWheelEvent>

#include <cerrno>
#include <cmath>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Command ids of the view.
constexpr int kCmdFont = 57696;
constexpr int kCmdBullet = 314;
constexpr int kCmdWordWrap = 338;
constexpr int kCmdShowAsText = 32896;
constexpr int kCmdToRtf = 304;
constexpr int kCmdToText = 303;
constexpr int kCmdRecode = 32864;
constexpr int kCmdPrintPreview = 57609;
constexpr int kCmdPrint = 57607;
constexpr int kCmdPrintDirect = 57608;
constexpr int kCmdBold = 305;
constexpr int kCmdItalic = 306;
constexpr int kCmdUnderline = 307;
constexpr int kCmdCentre = 318;
constexpr int kCmdLeft = 319;
constexpr int kCmdRight = 320;
constexpr int kCmdSave = 32825;
constexpr int kCmdPaste = 57637;
constexpr int kCmdCut = 57635;
constexpr int kCmdCopy = 57634;
constexpr int kCmdReplace = 57641;

// Heights of the font-size keys and the wheel, in twips: never below the
// smallest the keys step down to, never above what RTF can say.
constexpr int kMinHeightTwips = 80;
constexpr int kMaxHeightTwips = 32760;
// One notch of Ctrl + wheel: two steps of 10 twips, half a point each.
constexpr int kWheelStepsPerNotch = 2;

// Document commands given in the view go to the document list, which does
// them on its selected row (the document shown here), through the hub.
struct DocumentCommand
{
    int command;
    const VMessageId *message;
    const VMessageId *update;
    const char16_t *text; // when the main menu's table has none
};
const DocumentCommand kDocumentCommands[] = {
    {32830, &RWM_CM_GET_DOCUMENT_FOR_EDIT, &RWM_CM_GET_DOCUMENT_FOR_EDIT_UPDATE, u"Редактировать\tF4"},
    {32821, &RWM_CM_END_DOCUMENT_EDIT, &RWM_CM_END_DOCUMENT_EDIT_UPDATE, u"Закончить редактирование"},
    {32913, &RWM_CM_UPDATE_DOC_TO_SERVER, &RWM_CM_UPDATE_DOC_TO_SERVER_UPDATE, u"Опубликовать"},
    {32798, &RWM_CM_CHECK_OUT, &RWM_CM_CHECK_OUT_UPDATE, u"Занять"},
    {32797, &RWM_CM_CHECK_IN, &RWM_CM_CHECK_IN_UPDATE, u"Освободить"},
    {32828, &RWM_CM_GET_DOC_COMMENT, &RWM_CM_GET_DOC_COMMENT_UPDATE, u"Просмотреть описание документа"},
    {32861, &RWM_CM_PROPERTY_DOC, &RWM_CM_PROPERTY_DOC_UPDATE, u"Свойства...\tAlt-Enter"},
    {32860, &RWM_CM_PROPERTY_DOC, &RWM_CM_PROPERTY_DOC_UPDATE, u"Свойства\tAlt-Enter"},
    {32818, &RWM_CM_DOC_VERSION_PROPERTY, &RWM_CM_DOC_VERSION_PROPERTY_UPDATE, u"Структура версий"},
    {32883, &RWM_CM_SEND_MAILPEL, &RWM_CM_SEND_MAILPEL_UPDATE, u"Отправить по Pelicast"},
    {32882, &RWM_CM_SEND_MAIL, &RWM_CM_SEND_MAIL_UPDATE, u"Отправить по e-mail\tCtrl-M"},
    {32876, &RWM_CM_SAVE_AS, &RWM_CM_SAVE_AS_UPDATE, u"Сохранить как...\tCtrl-E"},
    {32839, &RWM_CM_GOTO_DOC_WORKDIR, &RWM_CM_GOTO_DOC_WORKDIR_UPDATE, u"Каталог документа"},
};

const DocumentCommand *FindDocumentCommand(int commandId)
{
    for (const DocumentCommand &command : kDocumentCommands) {
        if (command.command == commandId)
            return &command;
    }
    return nullptr;
}

// A command's text as the main menu has it, else the given one.
QString CommandText(int commandId, const char16_t *fallback)
{
    const VMenuTables &tables = VMenuTables::Instance();
    return tables.HasText(commandId) ? tables.Text(commandId) : QString::fromUtf16(fallback);
}

int State(bool enabled, int check = 0)
{
    return (enabled ? 1 : 0) | (check << 1);
}

VClientSettings *Settings()
{
    return VClientSettings::Instance();
}

int32_t CurrentUser()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

VTextViewerStyle Style()
{
    VTextViewerStyle style;
    if (const VClientSettings *settings = Settings()) {
        if (!settings->m_DerovEvo_Font_Name.isEmpty())
            style.fontName = settings->m_DerovEvo_Font_Name;
        if (settings->m_DerovEvo_Font_Height > 0)
            style.heightTwips = settings->m_DerovEvo_Font_Height;
    }
    for (int i = 0; i < 16; ++i)
        style.colors[size_t(i)] = GetMarkupColor(i);
    return style;
}

QStringList LocalFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void PrintDocument(const QTextDocument &document, QPrinter *printer)
{
    // Print margins of 720 twips (half an inch) on all sides.
    printer->setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
    document.print(printer);
}

QString PlainTextOf(const QTextDocument *document)
{
    return document->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// A paragraph that goes on the line of the one before: the file has no
// line break between them.
constexpr int kContinuedLine = 1;
// Lines longer than this are shown in parts of at most kLinePartChars.
constexpr int kLongLineChars = 8192;
constexpr int kLinePartChars = 1024;
// A text of at least this many lines goes in with up to kGatheredLines of
// them to a paragraph, the lines of one paragraph parted by line separators:
// the view keeps a layout of several hundred bytes for every paragraph, a
// multiple of a short line's own bytes (a text of 1.4 million lines took 30
// times its file in memory), and little for a line within one.
constexpr int kGatherFromLines = 10000;
constexpr int kGatheredLines = 64;

// The text as the view holds it: every line longer than kLongLineChars cut
// into parts, at a blank in the second half of a part where there is one,
// each part a paragraph of its own (`continued` gets the numbers of the
// paragraphs that go on the line before), and in a text of many lines the
// other lines gathered into paragraphs.
// Characters of a text gone through between two looks at whether the
// program was asked to end: the preview of a large text keeps the event loop
// waiting for seconds.
constexpr qsizetype kCharsBetweenLooks = 1 << 18;

// Whether the program is asked to end, looked at once per kCharsBetweenLooks
// characters past `next` (moved on); the program ends there when it is.
bool AskedToEnd(qsizetype at, qsizetype &next)
{
    if (at < next)
        return false;
    next = at + kCharsBetweenLooks;
    return VTerminationSignals::EndIfAskedWhileBusy();
}

QString ShownText(const QString &text, QList<int> *continued)
{
    qsizetype lines = 0;
    bool anyLong = false;
    qsizetype nextLook = 0;
    for (qsizetype start = 0; start <= text.size(); ++lines) {
        if (AskedToEnd(start, nextLook))
            return {};
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        anyLong = anyLong || end - start > kLongLineChars;
        start = end + 1;
    }
    const bool gather = lines >= kGatherFromLines;
    if (!anyLong && !gather)
        return text;
    QString shown;
    shown.reserve(text.size() + text.size() / kLinePartChars + 1);
    int paragraph = 0;
    int gathered = 0;
    bool previousLong = false;
    nextLook = 0;
    for (qsizetype start = 0; start <= text.size();) {
        if (AskedToEnd(start, nextLook))
            return {};
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const bool isLong = end - start > kLongLineChars;
        if (start > 0) {
            if (gather && !isLong && !previousLong && gathered < kGatheredLines) {
                shown += QChar::LineSeparator;
                ++gathered;
            } else {
                shown += u'\n';
                ++paragraph;
                gathered = 1;
            }
        } else {
            gathered = 1;
        }
        qsizetype from = start;
        while (isLong && end - from > kLinePartChars) {
            if (AskedToEnd(from, nextLook))
                return {};
            qsizetype cut = from + kLinePartChars;
            for (qsizetype i = cut; i > from + kLinePartChars / 2; --i) {
                if (text.at(i - 1) == u' ' || text.at(i - 1) == u'\t') {
                    cut = i;
                    break;
                }
            }
            if (text.at(cut - 1).isHighSurrogate())
                --cut;
            shown += QStringView(text).mid(from, cut - from);
            shown += u'\n';
            continued->append(++paragraph);
            from = cut;
        }
        shown += QStringView(text).mid(from, end - from);
        previousLong = isLong;
        start = end + 1;
    }
    return shown;
}

} // namespace

VRichEditView::VRichEditView(QWidget *parent)
    : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(true);
    setReadOnly(true);
    // A link inside a document is text here: nothing opens by itself.
    setTextInteractionFlags(Qt::TextEditorInteraction);
    if (const VClientSettings *settings = Settings())
        m_showNonText = settings->m_ShowNonTextMessage != 0;
    document()->setDocumentMargin(4);
    m_clock = [] { return QDateTime::currentSecsSinceEpoch(); };
}

VRichEditView::~VRichEditView()
{
    SaveIfEdited();
    if (!m_tempFolder.isEmpty())
        QDir(m_tempFolder).removeRecursively();
}

void VRichEditView::Install()
{
    VPreviewTypes::SetViewerFactory(kPreviewRichText, [](QWidget *parent) -> QWidget * {
        return new VRichEditView(parent);
    });
    const auto byName = [](bool (*test)(const QString &)) {
        return [test](const QString &fileName) { return test(VPreviewFileTypes::ExtensionOf(fileName)); };
    };
    VPreviewTypes::SetFileTest(kPreviewRichText, byName(VPreviewFileTypes::IsRichViewFile));
    VPreviewTypes::SetFileTest(kPreviewHtml, byName(VPreviewFileTypes::IsHtmlViewFile));
    VPreviewTypes::SetFileTest(kPreviewBitmap, byName(VPreviewFileTypes::IsDibViewFile));
    VPreviewTypes::SetFileTest(kPreviewPcx, byName(VPreviewFileTypes::IsPcxViewFile));
    VPreviewTypes::SetFileTest(kPreviewOrderForm, byName(VPreviewFileTypes::IsOrderFormFile));
    VPreviewTypes::SetOfficeTest(byName(VPreviewFileTypes::IsOfficeFileForHtmlView));
}

VLResult VRichEditView::SendToFrame(const VWindowMessage &message)
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->SendToMainWindow(message) : 0;
}

void VRichEditView::PostToFrame(const VWindowMessage &message)
{
    if (const VClientContext *context = VClientContext::Instance())
        context->PostToMainWindow(message);
}

void VRichEditView::SetPane2(const QString &text)
{
    if (VClientContext *context = VClientContext::Instance())
        context->SetPaneText(2, text);
}

void VRichEditView::SetStatus(const QString &text)
{
    if (VClientContext *context = VClientContext::Instance())
        context->SetStatusText(text);
}

void VRichEditView::AttachToFrame(VMainFrameInterface *)
{
    if (m_subscribed)
        return;
    m_subscribed = true;
    const VMessageId messages[] = {
        RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED, RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT,
        RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT, RWM_DOCMANIPULATOR_BEFORE_CHECK_OUT_DOCUMENT,
        RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT, RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT,
        RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT, RWM_VIEWWINDOW_ACTIVATE, RWM_FILENAME_CHANGED,
        RWM_3DIRI_RECODE_DOS_TO_WIN, RWM_3DIRI_RECODE_DOS_TO_WIN_UPDATE, RWM_3DIRI_RECODE_WIN_TO_DOS,
        RWM_3DIRI_RECODE_WIN_TO_DOS_UPDATE};
    const auto subscribe = [this](VMessageId id) {
        SendToFrame(MakeMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(id, this));
    };
    for (const VMessageId id : messages)
        subscribe(id);
    // The preview commands the document list passes on through the hub.
    for (const VPreviewCommand &command : kPreviewCommands) {
        subscribe(*command.message);
        subscribe(*command.update);
    }
    ApplyDefaultFormat(kAlignLeft);
    const VClientSettings *settings = Settings();
    setLineWrapMode(!settings || settings->m_DerovEvo_WordWrap == 1 ? WidgetWidth : NoWrap);
    document()->setModified(false);
    SetPane2(QString());
}

// --- messages -----------------------------------------------------------------

VLResult VRichEditView::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto selected = ReadMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(id, wParam, lParam))
        return ShowItem(selected->wParam, selected->lParam);
    if (const auto activate = ReadMessage<&RWM_VIEWWINDOW_ACTIVATE>(id, wParam, lParam)) {
        const VDocumentRecord *record = activate->lParam;
        if (!record)
            return 0;
        // A notice about the document (its file not fetched yet) names the
        // file the open has just placed; the file itself is shown then.
        if (!m_messageFlag && VPreviewFileTypes::IsSameDocumentFile(*record, m_record, m_localPath))
            PostToFrame(MakeMessage<&RWM_ACTIVATE_ME>(3));
        else
            ShowItem(0, record);
        return 1;
    }
    if (const auto before = ReadAnyMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT,
                                           &RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT>(id, wParam, lParam))
        return OnBeforeDocumentOperation(before->lParam);
    if (const auto after = ReadAnyMessage<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT,
                                          &RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT>(id, wParam, lParam)) {
        const VDocumentRecord *record = after->lParam;
        if (record && !m_messageFlag && VPreviewFileTypes::IsSameDocument(*record, m_record)) {
            m_record = *record;
            m_notMine = m_record.GetHolderId() != CurrentUser();
            UpdateReadOnly();
        }
        return 0;
    }
    if (const auto checkedIn = ReadMessage<&RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT>(id, wParam, lParam)) {
        if (!checkedIn->lParam)
            return 1;
        const VDocumentRecord copy = *checkedIn->lParam;
        ClearItem();
        ShowItem(0, &copy);
        return 1;
    }
    if (const auto error = ReadMessage<&RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR>(id, wParam, lParam)) {
        // Another item's error would replace letters not yet written.
        if (!MayLeaveUnsavedText(nullptr))
            return 1;
        const QString text = error->lParam ? *error->lParam : QString();
        if (error->wParam & VPreviewFlags::Notice) {
            ShowMessageText(text, kAlignLeft);
            m_noticeFlag = true;
        } else {
            ShowError(text);
        }
        document()->setModified(false);
        return 1;
    }
    if (const auto renamed = ReadMessage<&RWM_FILENAME_CHANGED>(id, wParam, lParam)) {
        const VDocumentRecord *record = renamed->lParam;
        if (!record)
            return 0;
        if (VPreviewFileTypes::IsSameDocument(*record, m_record)) {
            QString path;
            if (GetCachedFilePath(&path, record->GetHDoc(), record->GetEdition()))
                m_localPath = path.left(255);
        } else if (m_noticeFlag) {
            ShowItem(VPreviewFlags::ForceFetch, record);
        }
        return 1;
    }
    for (const VPreviewCommand &command : kPreviewCommands) {
        if (id == *command.message) {
            RunCommand(command.command);
            return 0;
        }
        if (id == *command.update)
            return CommandState(command.command);
    }
    return 0;
}

// --- showing ------------------------------------------------------------------

void VRichEditView::ApplyDefaultFormat(int alignment)
{
    ::ApplyDefaultFormat(document(), alignment, Style());
    moveCursor(QTextCursor::Start);
}

void VRichEditView::ResetContent()
{
    document()->clear();
    document()->setModified(false);
    SetPane2(QString());
}

void VRichEditView::ClearItem()
{
    m_record = VDocumentRecord();
    m_record.SetHDoc(-1);
    m_shownExtension.clear();
    m_localPath.clear();
    m_messageFlag = true;
    m_keepReason.clear();
    m_readOnly = true;
    setReadOnly(true);
    UpdateEditTime();
    m_mode = kModeText;
    SetPane2(QString());
}

void VRichEditView::ShowMessageText(const QString &markedText, int alignment)
{
    setUpdatesEnabled(false);
    m_messageFlag = true;
    RenderMarkupText(document(), markedText, alignment, Style());
    setLineWrapMode(WidgetWidth);
    moveCursor(QTextCursor::Start);
    setUpdatesEnabled(true);
    UpdateReadOnly();
}

void VRichEditView::ShowNotice(const QString &text)
{
    ShowMessageText(text, kAlignLeft);
}

void VRichEditView::ShowError(const QString &text)
{
    const QString when = QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
    // A run of markup needs its closing {n}: without one the date is plain.
    ShowMessageText(QStringLiteral("\n{b}{l}{10}Ошибка:  {n}{b}{l}") + text
                        + QStringLiteral("{n}\n\n\n\n Дата сообщения: {i}") + EscapeMarkup(when) + QStringLiteral("{n}"),
                    kAlignLeft);
    if (VEventSounds *sounds = VEventSounds::Instance())
        sounds->Beep();
    else
        QApplication::beep();
}

void VRichEditView::ShowNonTextDescription()
{
    if (!m_showNonText) {
        ShowMessageText(QString(), kAlignLeft);
        return;
    }
    QString type;
    GetFileTypeDescription(m_record.GetName() + m_record.GetExtension(), type);
    if (type.isEmpty())
        type = m_record.GetExtension();
    // The notes about viewers switched off follow the viewers the main
    // window made in this run.
    VViewerPresence viewers;
    if (const VClientContext *context = VClientContext::Instance()) {
        if (const VMainFrameInterface *frame = context->MainWindow()) {
            viewers.html = frame->HasPreviewViewer(kPreviewHtml);
            viewers.bitmap = frame->HasPreviewViewer(kPreviewBitmap);
            viewers.pcx = frame->HasPreviewViewer(kPreviewPcx);
        }
    }
    ShowMessageText(NonTextDescription(m_record, EscapeMarkup(type), viewers), kAlignLeft);
}

bool VRichEditView::IsShownAsFile() const
{
    return VPreviewFileTypes::IsRichTextFile(m_shownExtension) || m_asText;
}

bool VRichEditView::SaveIfEdited(bool tellTheList)
{
    // The program may end while a file is being read into the view (a
    // signal taken there): a text half shown is never written over it.
    if (m_loading)
        return true;
    if (IsShownAsFile() && !m_readOnly && !m_messageFlag && !m_localPath.isEmpty())
        return SaveToFile(m_record, m_localPath, tellTheList) != 0;
    return true;
}

void VRichEditView::KeepUnsavedEdits()
{
    // The run ends inside a request: the list is not asked to read the row
    // again, which would be a second request under the first.
    SaveIfEdited(false);
}

// The edited text could not be written before another item is shown: the
// user says whether to try again, to drop the letters, or to stay with
// them. Answers whether the view may go on to the next item.
bool VRichEditView::MayLeaveUnsavedText(const VDocumentRecord *next)
{
    const bool same = next && VPreviewFileTypes::IsSameDocument(*next, m_record);
    if (m_staying) {
        // The user chose to stay: until the document's row is back, nothing
        // else replaces the letters, and nothing is asked again.
        if (same)
            m_staying = false;
        return false;
    }
    if (SaveIfEdited())
        return true;
    // The same document shown again keeps the letters on screen as they are.
    if (same)
        return false;
    enum { kSaveAgain = VMB::IdCustomFirst, kDiscard, kStay };
    const QList<VMessageBoxButton> buttons{{QStringLiteral("Сохранить еще раз"), kSaveAgain},
                                           {QStringLiteral("Не сохранять"), kDiscard},
                                           {QStringLiteral("Остаться"), kStay}};
    for (;;) {
        const int answer = AskUser(QStringLiteral("Изменения в документе {b}%1{n} не сохранены.")
                                       .arg(EscapeMarkup(m_record.GetName() + m_record.GetExtension())),
                                   QString(), VMB::IconExclamation, 2, buttons);
        if (answer == kDiscard) {
            document()->setModified(false);
            return true;
        }
        if (answer != kSaveAgain)
            break;
        if (SaveIfEdited())
            return true;
    }
    // Staying: the document's row is chosen again once this selection is
    // over, and the view keeps the letters until then.
    m_staying = true;
    m_stayedRow = VObjectLocation(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven, m_record.GetHFolder(),
                                  m_record.GetHDoc());
    QTimer::singleShot(0, this, &VRichEditView::GoBackToStayedRow);
    return false;
}

void VRichEditView::GoBackToStayedRow()
{
    // The list reads the server to choose the row: not from inside a request
    // (the next item's file may be on its way), but as soon as it is over.
    if (const VServerSession *session = VClientContext::CurrentSession(); session && session->BusyCount() > 0) {
        QTimer::singleShot(0, this, &VRichEditView::GoBackToStayedRow);
        return;
    }
    const VObjectLocation location = m_stayedRow;
    if (!SendToFrame(MakeMessage<&RWM_GOTO_OBJECT>(&location)))
        m_staying = false;
}

int VRichEditView::ShowItem(int flags, const VDocumentRecord *record)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;

    if (!MayLeaveUnsavedText(record))
        return 0;
    m_previousMessageFlag = m_messageFlag;
    if (!record) {
        ClearItem();
        ShowMessageText(QStringLiteral("\nНе выбран документ для просмотра."), kAlignCentre);
        document()->setModified(false);
        m_noticeFlag = false;
        return 0;
    }
    const VDocumentRecord oldRecord = m_record;
    const QString oldPath = m_localPath;
    m_record = *record;
    const QString extension = record->GetExtension();
    m_keepReason.clear();

    if (!VPreviewFileTypes::IsRichTextFile(extension) && !m_asTextRequest) {
        m_localPath.clear();
        const bool sameType = !extension.isEmpty() && extension.compare(QLatin1String(".ads"), Qt::CaseInsensitive) != 0
                              && extension.compare(QLatin1String(".mp3"), Qt::CaseInsensitive) != 0
                              && extension.compare(m_shownExtension, Qt::CaseInsensitive) == 0;
        if (sameType && m_messageFlag) {
            m_noticeFlag = false;
            return 0;
        }
        m_messageFlag = true;
        m_shownExtension = extension;
        ResetContent();
        ShowNonTextDescription();
        UpdateReadOnly();
        document()->setModified(false);
        m_noticeFlag = false;
        return 0;
    }
    m_asText = m_asTextRequest;
    m_asTextRequest = false;
    m_messageFlag = false;
    m_shownExtension = extension;
    m_notMine = record->GetHolderId() != CurrentUser();
    const int openMode = m_notMine ? VDocManipulator::ModeView : VDocManipulator::ModeEdit;
    const bool sameFile = VPreviewFileTypes::IsSameDocumentFile(oldRecord, *record, oldPath);
    const bool forced = flags & VPreviewFlags::ForceFetch;
    const VClientSettings *settings = Settings();
    const bool autoDownload = !settings || settings->m_autoDownloadDerovEvoDocOnSelection;

    QString cached;
    const bool inCache = VFileViewerSteps::FindCachedFile(*record, &cached);
    if (!inCache && !autoDownload && !forced) {
        ClearItem();
        m_record = *record;
        if (!m_noticeFlag) {
            m_noticeFlag = true;
            ShowNotice(QStringLiteral("\n{b}{l}Этот файл еще не скачан с сервера. {n}\nНажмите {b}Enter{n} или "
                                      "сделайте {b}двойной щелчок мышкой{n} на этом документе, чтобы скачать его."));
        }
        return 0;
    }
    m_noticeFlag = false;
    if (!sameFile && record->GetVersion() != 0) {
        // The document before goes at once: while this one comes from the
        // server and is read, the pane says so and never shows another
        // document's text or code page under the new row.
        ResetContent();
        ShowMessageText(QStringLiteral("\nДокумент {b}%1{n} загружается...")
                            .arg(EscapeMarkup(record->GetName() + record->GetExtension())),
                        kAlignLeft);
        m_messageFlag = false;
        viewport()->repaint();
    }
    if (autoDownload || forced) {
        if ((!sameFile || m_notMine) && record->GetVersion() != 0) {
            VDocManipulator manipulator;
            // A fetch the user asked for (Enter or a double click without
            // automatic download) is an opening of its own.
            manipulator.SetPreviewFetch(!forced);
            VRequestStatus status;
            QString path;
            VDocumentRecord copy = *record;
            std::optional<VIOException> lost;
            bool fetched = false;
            try {
                fetched = manipulator.GetLatestVersion(copy, &path, openMode, 1, nullptr, &status, 0);
            } catch (const VIOException &failure) {
                lost = failure;
                status.Set(-1, failure.Text());
            }
            if (!fetched) {
                ShowError(EscapeMarkup(status.GetText()));
                document()->setModified(false);
                ClearItem();
                // A lost connection is the application's to handle, once the
                // pane no longer shows the text of the document before.
                if (lost)
                    throw *lost;
                return 0;
            }
            m_localPath = path.left(255);
        } else if (sameFile) {
            m_localPath = oldPath;
        }
    } else {
        m_localPath = cached.left(255);
    }
    if (sameFile && !m_asText && m_notMine && !m_previousMessageFlag) {
        // The text stays; a document no longer held here is not edited.
        UpdateReadOnly();
        return 1;
    }
    setLineWrapMode(!settings || settings->m_DerovEvo_WordWrap == 1 ? WidgetWidth : NoWrap);
    if (record->GetVersion() != 0) {
        LoadFile(*record, m_localPath);
    } else {
        m_localPath.clear();
        ShowMessageText(QStringLiteral("\n\tМесто хранения документа {b}{7}%1{n}: {b}%2{n}")
                            .arg(EscapeMarkup(record->GetName()), EscapeMarkup(record->GetStoragePlace())),
                        kAlignLeft);
        m_messageFlag = false;
    }
    if (m_mode == kModeRtf && document()->isEmpty())
        ApplyDefaultFormat(kAlignLeft);
    UpdateReadOnly();
    document()->setModified(false);
    if (!m_messageFlag)
        RestoreStoredSelection();
    return 1;
}

// The selection the user left in a document is stored with that document's
// handle, so that showing the document again, in this run or the next,
// puts it back; another document keeps its caret at the start.
void VRichEditView::StoreSelection()
{
    VClientSettings *settings = Settings();
    if (!settings || m_messageFlag || m_record.GetHDoc() <= 0)
        return;
    settings->m_LastUsedDoc = m_record.GetHDoc();
    settings->m_LastUsedDocSelStart = textCursor().selectionStart();
    settings->m_LastUsedDocSelEnd = textCursor().selectionEnd();
}

void VRichEditView::RestoreStoredSelection()
{
    const VClientSettings *settings = Settings();
    if (!settings || m_record.GetHDoc() <= 0 || settings->m_LastUsedDoc != m_record.GetHDoc())
        return;
    RestoreSelection(settings->m_LastUsedDocSelStart, settings->m_LastUsedDocSelEnd);
    ensureCursorVisible();
}

// Positions from outside (the settings, a range taken before the text
// changed) are kept inside the text.
void VRichEditView::RestoreSelection(int start, int end)
{
    const int last = qMax(0, document()->characterCount() - 1);
    QTextCursor cursor(document());
    cursor.setPosition(qBound(0, start, last));
    cursor.setPosition(qBound(0, end, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

int VRichEditView::LoadFile(const VDocumentRecord &record, const QString &path)
{
    // A text from outside: only a regular file, never a FIFO or a device
    // the window would wait on or read without end.
    constexpr qint64 kTextFileLimit = qint64(256) * 1024 * 1024;
    // A document's copy in a folder documents are written to is read only
    // inside that folder opened once beneath its root: a folder swapped for
    // a link since the copy was placed would show the user's own file of
    // the name, and hand it to the next save.
    // A folder leading out is said in a box.
    VReadResult read =
        VFileViewerSteps::ReadDocumentFile(path, kTextFileLimit, nullptr, QStringLiteral("Документ не открыт."));
    if (!read.Ok()) {
        ShowError(read.outcome == VReadResult::Failed
                      ? QStringLiteral("Не могу открыть файл {b}%1{n}").arg(EscapeMarkup(path))
                      : VFileViewerSteps::ReadFailureText(path, read));
        m_messageFlag = true;
        return 0;
    }
    const QByteArray &bytes = read.bytes;
    const QScopedValueRollback loading(m_loading, true);
    const QString extension = VPreviewFileTypes::ExtensionOf(path);
    // A text document converted to RTF keeps its extension: the content
    // tells RTF from text, whatever the name says.
    const bool rtf = VPreviewFileTypes::IsRtfModeFile(extension) || VRtfReader::LooksLikeRtf(bytes);
    m_mode = rtf ? kModeRtf : kModeText;
    ResetContent();
    if (rtf && !m_asText) {
        const VRtfReadResult result = VRtfReader::Read(bytes, document());
        if (!result.rtf) {
            // Not RTF after all: shown as its text, never written back.
            m_codec.Load(bytes, QString(), true);
            read.bytes = QByteArray();
            ShowPlainText(m_codec.TakeText());
            m_keepReason = QStringLiteral("Документ открыт только для чтения: файл не является документом RTF.");
        } else if (result.readOnly) {
            m_keepReason = result.reason;
        }
        if (!m_keepReason.isEmpty())
            SetStatus(m_keepReason);
    } else {
        const VClientSettings *settings = Settings();
        m_codec.Load(bytes, rtf ? QString() : record.GetEncoding(),
                     !settings || settings->m_DerovEvo_Auto_Recording_quonEnabled);
        // The file's bytes, its decoded text, the text as shown and the
        // document's own copy are each as large as the file or twice it:
        // each goes as soon as the next is made, so that a large text's
        // load never holds them all at once.
        read.bytes = QByteArray();
        if (VTerminationSignals::EndIfAskedWhileBusy())
            return 0;
        SetPane2(GetCodePageShortName(m_codec.DetectedPage()));
        ShowPlainText(m_codec.TakeText());
        if (!m_keepReason.isEmpty())
            SetStatus(m_keepReason);
    }
    // (A text is at its start already, and moving there again would lay
    // out every line.)
    if (textCursor().position() != 0 || textCursor().hasSelection())
        moveCursor(QTextCursor::Start);
    document()->setModified(false);
    return 1;
}

// A text file goes in as the document's whole content in one step, in the
// viewer's font: the pane then lays it out from the top while the program
// takes input, and the loading is nothing the user can undo. A line far
// longer than any screen is shown in parts, each a paragraph of its own (a
// paragraph is laid out at once, and one of megabytes took minutes): the
// parts are joined again when the text is copied, and the file, which the
// view could no longer write back as it was, stays read-only. The lines of a
// text of many lines go in gathered into paragraphs (see ShownText); copied
// or saved they are lines again.
void VRichEditView::ShowPlainText(QString text)
{
    qCInfo(lcDiagnostics).noquote() << "preview: laying out a text of" << text.size() << "characters";
    ApplyDefaultFormat(kAlignLeft);
    QList<int> continued;
    const QString shown = ShownText(text, &continued);
    text = QString();
    // The text and the format of the caret (the viewer's, from the empty
    // document) go in as one change, after which the caret is at the start:
    // the pane lays out the first screen at once and the rest as it goes.
    if (VTerminationSignals::EndIfAskedWhileBusy())
        return;
    setPlainText(shown);
    if (VTerminationSignals::EndIfAskedWhileBusy())
        return;
    for (const int number : std::as_const(continued))
        document()->findBlockByNumber(number).setUserState(kContinuedLine);
    if (!continued.isEmpty())
        m_keepReason = QStringLiteral("Документ открыт только для чтения: строки длиннее %1 знаков показаны по частям.")
                           .arg(kLongLineChars);
}

void VRichEditView::UpdateReadOnly()
{
    // A paper document has no file to edit.
    m_readOnly = m_notMine || m_messageFlag || m_asText || !m_keepReason.isEmpty() || m_record.GetVersion() == 0;
    setReadOnly(m_readOnly);
    // Read-only still shows the caret and lets the keys through to us, so
    // that a keystroke can take the document for editing.
    setTextInteractionFlags(m_readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::TextEditorInteraction);
    UpdateEditTime();
}

// The time a file was open for editing here is kept with its cache entry:
// counted from the moment the view became editable, added when it becomes
// read-only again or the file is saved.
void VRichEditView::UpdateEditTime(bool saving)
{
    const bool editable = !m_readOnly && !m_messageFlag && !m_asText && IsShownAsFile();
    const int64_t now = m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
    if (m_editTimerRunning && (!editable || saving || !VPreviewFileTypes::IsSameDocument(m_editRecord, m_record))) {
        m_editTimerRunning = false;
        const int64_t elapsed = qMax<int64_t>(0, now - m_editStart);
        const VClientContext *context = VClientContext::Instance();
        auto *cache = context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
        const VCacheKey key{m_editRecord.GetHDoc(), m_editRecord.GetEdition()};
        VCacheEntry entry;
        if (elapsed > 0 && cache && cache->GetInfo(key, entry)) {
            entry.manTime = int32_t(qMin<int64_t>(int64_t(entry.manTime) + elapsed, INT32_MAX));
            // The shown record is the newest the view has of the document.
            const bool same = VPreviewFileTypes::IsSameDocument(m_editRecord, m_record);
            cache->UpdateInfo(key, entry, same ? m_record : m_editRecord);
        }
    }
    if (editable && !m_editTimerRunning) {
        m_editTimerRunning = true;
        m_editStart = now;
        m_editRecord = m_record;
    }
}

// --- editing and saving -------------------------------------------------------

bool VRichEditView::TakeForEditingOnDemand()
{
    if (!m_readOnly)
        return true;
    // Only a file on screen is edited: never a notice, nor the storage
    // place of a document without a file.
    if (m_taking || m_messageFlag || m_noticeFlag || m_asText || !m_keepReason.isEmpty() || m_record.GetVersion() == 0)
        return false;
    if (!VPreviewFileTypes::IsRichTextFile(m_shownExtension) || m_record.GetHolderId() != 0)
        return false;
    m_taking = true;
    VDocumentRecord record = m_record;
    VDocManipulator manipulator;
    // Checks the document out and fetches it for editing; the opening ends
    // back here (the document stays in the pane, no program is started).
    const int done = manipulator.OpenForEdit(record, 1);
    if (done) {
        VRequestStatus status;
        manipulator.RefreshDocumentRecord(record, status);
        if (VPreviewFileTypes::IsSameDocument(record, m_record)) {
            m_record = record;
            QString path;
            if (GetCachedFilePath(&path, record.GetHDoc(), record.GetEdition()))
                m_localPath = path.left(255);
            m_notMine = m_record.GetHolderId() != CurrentUser();
            UpdateReadOnly();
        }
    }
    m_taking = false;
    return !m_readOnly;
}

int VRichEditView::SaveToFile(const VDocumentRecord &record, const QString &path, bool tellTheList)
{
    UpdateEditTime(true);
    if (!document()->isModified())
        return 1;
    const QFileInfo info(path);
    if (info.completeBaseName().compare(record.GetName(), Qt::CaseInsensitive) != 0) {
        AskUser(QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\nИмя файла ({b}%2{n}) отличается от "
                               "имени документа ({b}%3{n}).")
                    .arg(EscapeMarkup(path), EscapeMarkup(info.completeBaseName()), EscapeMarkup(record.GetName())),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // The file is looked at and written only inside its folder opened once:
    // the document's copy beneath its allowed root, a converted copy in the
    // view's own folder. A folder swapped for a link since the row was
    // chosen would have the user's own file of the name replaced.
    VConfinedFolder folder;
    QString name = info.fileName();
    const QString own = m_tempFolder.isEmpty() ? QString() : QDir::cleanPath(m_tempFolder);
    if (!own.isEmpty() && info.absolutePath() == own) {
        // The view's own folder (private to the user) is taken where its
        // links lead.
        const QString real = QFileInfo(own).canonicalFilePath();
        if (real.isEmpty() || !folder.Open(real, real)) {
            AskUser(QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\n %2")
                        .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(folder.Error()))),
                    QString(), VMB::Ok | VMB::IconHand);
            return 0;
        }
    } else if (!VDocManipulator().OpenLocalFileFolderOrTell(path, folder, name, QStringLiteral("Файл не сохранен."))) {
        return 0;
    }
    const unsigned kind = folder.Mode(name);
    if (!S_ISREG(kind) || ::faccessat(folder.Descriptor(), QFile::encodeName(name).constData(), W_OK, 0) != 0) {
        AskUser(QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\nНет такого файла или он открыт в "
                               "режиме только для чтения!")
                    .arg(EscapeMarkup(path)),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    const QByteArray bytes = m_mode == kModeRtf ? VRtfWriter::Write(*document()) : m_codec.Save(PlainTextOf(document()));
    // A refused write leaves the file as it was and the text modified: the
    // next save writes it once there is room again.
    if (const VWriteResult written = folder.WriteFile(name, bytes); !written) {
        AskUser(QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\n %2")
                    .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(written.error))),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    SetStatus(QStringLiteral("Файл '%1' успешно сохранен.").arg(info.fileName()));
    document()->setModified(false);
    int32_t handle = record.GetHDoc();
    if (tellTheList)
        SendToFrame(MakeMessage<&RWM_DOCMANIPULATOR_UPDATE_HANDLE>(&handle));
    return 1;
}

int VRichEditView::OnBeforeDocumentOperation(const VDocumentRecord *record)
{
    if (m_messageFlag || !record)
        return 0;
    if (!document()->isModified() || !VPreviewFileTypes::IsSameDocument(*record, m_record))
        return 0;
    if (m_readOnly) {
        AskUser(QStringLiteral("Файл {b}<%1>{n} имеет атрибут {b}{4}только для чтения{n} и не может быть сохранен!")
                    .arg(EscapeMarkup(m_localPath)),
                QString(), VMB::Ok | VMB::IconHand);
        return 1;
    }
    return SaveToFile(m_record, m_localPath) ? 0 : 1;
}

QString VRichEditView::PrivateTempFolder()
{
    if (m_tempFolder.isEmpty() || !QDir(m_tempFolder).exists()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        for (int attempt = 0; attempt < 16 && m_tempFolder.isEmpty(); ++attempt) {
            const QString candidate = base + QStringLiteral("/tessivo-preview-%1-%2")
                                                 .arg(QCoreApplication::applicationPid())
                                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            // mkdir fails when the name exists: nobody else's folder is ever used.
            if (QDir().mkdir(candidate, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                m_tempFolder = candidate;
        }
    }
    return m_tempFolder;
}

void VRichEditView::ConvertToRtf()
{
    if (m_mode != kModeText || m_readOnly || m_messageFlag)
        return;
    m_mode = kModeRtf;
    FinishConversion(true);
}

void VRichEditView::ConvertToText()
{
    if (m_mode != kModeRtf || m_messageFlag || m_readOnly)
        return;
    m_mode = kModeText;
    // The text of an RTF document goes out in Windows-1251.
    m_codec.Load(QByteArray(), QStringLiteral("Windows-1251"), false);
    FinishConversion(false);
}

// The converted content replaces the document's content on the server at
// once; the file it goes through lives in the view's private folder.
void VRichEditView::FinishConversion(bool toRtf)
{
    // A conversion that cannot be written sends nothing; the text stays on
    // screen, modified, in its former format and bound to its working copy,
    // so that the next save still reaches the file the document is sent from.
    const StreamMode formerMode = toRtf ? kModeText : kModeRtf;
    const QString formerPath = m_localPath;
    const auto giveUp = [&](const QString &path) {
        if (!path.isEmpty())
            QFile::remove(path);
        m_mode = formerMode;
        m_localPath = formerPath;
        document()->setModified(true);
    };
    document()->setModified(true);
    const QString folder = PrivateTempFolder();
    const QString path = folder + u'/' + m_record.GetName() + (toRtf ? QStringLiteral(".RTF") : QStringLiteral(".TXT"));
    m_localPath = path.left(255);
    if (folder.isEmpty() || !VFileWriter::WriteFile(m_localPath, QByteArray(), VWriteDurability::Flushed)) {
        AskUser(QStringLiteral("Не могу открыть для записи файл: {b}%1{n}").arg(EscapeMarkup(m_localPath)), QString(),
                VMB::Ok | VMB::IconHand);
        giveUp(folder.isEmpty() ? QString() : m_localPath);
        return;
    }
    if (!SaveToFile(m_record, m_localPath)) {
        AskUser(QStringLiteral("Не могу сохранить файл: {b}%1{n}").arg(EscapeMarkup(m_localPath)), QString(),
                VMB::Ok | VMB::IconHand);
        giveUp(m_localPath);
        return;
    }
    VDocumentRecord record = m_record;
    VDocManipulator manipulator;
    VRequestStatus status;
    if (manipulator.ReplaceContent(record, m_localPath, status, 1) != 1 || status.Failed()) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    QFile::remove(m_localPath);
    manipulator.RefreshDocumentRecord(record, status);
    m_localPath.clear();
    ShowItem(0, &record);
    if (!toRtf) {
        ApplyDefaultFormat(kAlignLeft);
        document()->setModified(false);
    }
}

void VRichEditView::Recode()
{
    if (m_messageFlag)
        return;
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (cursor.hasSelection() && end - start != 2) {
        // The letters as the bytes they were read from, then read again in
        // the page they look like.
        const QByteArray bytes = CodePageFromUnicode(VCodePage::Windows1251, cursor.selectedText());
        QByteArray converted = bytes;
        if (ConvertCodePage(converted, VCodePage::Windows1251, -1) >= 0 && converted != bytes) {
            const bool wasReadOnly = isReadOnly();
            setReadOnly(false);
            cursor.insertText(CodePageToUnicode(VCodePage::Windows1251, converted));
            setReadOnly(wasReadOnly);
        }
    } else if (VClientSettings *settings = Settings()) {
        settings->m_DerovEvo_Auto_Recording_quonEnabled = settings->m_DerovEvo_Auto_Recording_quonEnabled ? 0 : 1;
        settings->Save();
        if (!m_localPath.isEmpty())
            LoadFile(m_record, m_localPath);
    }
    RestoreSelection(start, end);
    if (m_readOnly)
        document()->setModified(false);
}

// --- fonts ----------------------------------------------------------------------

// Text mode has one font for the whole text: it is the viewer's setting,
// and every text file is shown in it.
void VRichEditView::ApplyTextFont(const QString &family, int heightTwips)
{
    if (VClientSettings *settings = Settings()) {
        if (!family.isEmpty())
            settings->m_DerovEvo_Font_Name = family;
        settings->m_DerovEvo_Font_Height = qBound(kMinHeightTwips, heightTwips, kMaxHeightTwips);
    }
    const int start = textCursor().selectionStart();
    const int end = textCursor().selectionEnd();
    const bool modified = document()->isModified();
    ApplyDefaultFormat(kAlignLeft);
    // The text itself did not change: nothing to save for a new font.
    document()->setModified(modified);
    RestoreSelection(start, end);
}

void VRichEditView::ChooseFont()
{
    if (m_messageFlag)
        return;
    if (m_mode == kModeRtf && !TakeForEditingOnDemand())
        return;
    if (m_mode != kModeText && m_mode != kModeRtf)
        return;
    // A selection's own format, else what typing would take.
    const QTextCursor cursor = textCursor();
    QFont initial = (cursor.hasSelection() ? cursor.charFormat() : currentCharFormat()).font();
    if (m_mode == kModeText) {
        const VTextViewerStyle style = Style();
        initial = QFont(style.fontName);
        initial.setPointSizeF(style.heightTwips / 20.0);
    }
    QFontDialog dialog(initial, this);
    dialog.setWindowTitle(QStringLiteral("Шрифт"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    const int twips = int(std::lround((chosen.pointSizeF() > 0 ? chosen.pointSizeF() : initial.pointSizeF()) * 20));
    if (m_mode == kModeText) {
        ApplyTextFont(chosen.family(), twips);
        return;
    }
    if (m_readOnly)
        return;
    QTextCharFormat format;
    format.setFontFamilies({chosen.family()});
    format.setFontPointSize(qBound(kMinHeightTwips, twips, kMaxHeightTwips) / 20.0);
    format.setFontWeight(chosen.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chosen.italic());
    format.setFontUnderline(chosen.underline());
    format.setFontStrikeOut(chosen.strikeOut());
    QTextCursor target = textCursor();
    if (target.hasSelection())
        target.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
}

void VRichEditView::ZoomTextByWheel(int delta)
{
    // Fine wheels send parts of a notch: steps are counted when whole.
    m_wheelRemainder += delta * kWheelStepsPerNotch;
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps == 0)
        return;
    const QTextCharFormat format = textCursor().charFormat();
    const VTextViewerStyle style = Style();
    const int height = format.fontPointSize() > 0 ? int(std::lround(format.fontPointSize() * 20)) : style.heightTwips;
    const QStringList families = format.fontFamilies().toStringList();
    // Away from the user (positive) makes the text smaller.
    ApplyTextFont(families.isEmpty() ? style.fontName : families.first(), height - steps * 10);
}

void VRichEditView::StepSelectionHeight(bool larger)
{
    if (m_mode != kModeRtf || m_messageFlag || !TakeForEditingOnDemand())
        return;
    const auto stepped = [larger](const QTextCharFormat &format, double fallbackPoints) {
        const double points = format.fontPointSize() > 0 ? format.fontPointSize() : fallbackPoints;
        int twips = int(std::lround(points * 20));
        if (larger)
            twips = qMin(twips + 20, kMaxHeightTwips);
        else if (twips > kMinHeightTwips)
            twips -= 20;
        return twips / 20.0;
    };
    const double fallback = document()->defaultFont().pointSizeF();
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat format;
        format.setFontPointSize(stepped(currentCharFormat(), fallback));
        mergeCurrentCharFormat(format);
        return;
    }
    // Each run of the selection keeps its own size relative to the others.
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    struct Piece
    {
        int from;
        int to;
        double points;
    };
    std::vector<Piece> pieces;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = qMax(start, fragment.position());
            const int to = qMin(end, fragment.position() + fragment.length());
            if (from < to)
                pieces.push_back({from, to, stepped(fragment.charFormat(), fallback)});
        }
    }
    cursor.beginEditBlock();
    for (const Piece &piece : pieces) {
        QTextCursor part(document());
        part.setPosition(piece.from);
        part.setPosition(piece.to, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontPointSize(piece.points);
        part.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

// --- find and replace -------------------------------------------------------------

void VRichEditView::ShowReplaceDialog()
{
    if (m_messageFlag || !TakeForEditingOnDemand())
        return;
    if (!m_replaceDialog) {
        m_replaceDialog = new VReplaceDialog(this);
        m_replaceDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_replaceDialog, &VReplaceDialog::FindNextRequested, this, [this] {
            FindNext(m_replaceDialog->FindText(), int(m_replaceDialog->Flags()));
        });
        connect(m_replaceDialog, &VReplaceDialog::ReplaceRequested, this, [this] {
            ReplaceNext(m_replaceDialog->FindText(), m_replaceDialog->ReplaceText(), int(m_replaceDialog->Flags()));
        });
        connect(m_replaceDialog, &VReplaceDialog::ReplaceAllRequested, this, [this] {
            ReplaceAll(m_replaceDialog->FindText(), m_replaceDialog->ReplaceText(), int(m_replaceDialog->Flags()));
        });
    }
    // A short selection on one line is what the user wants to find.
    const QString selected = textCursor().selectedText();
    if (!selected.isEmpty() && selected.size() < 128 && !selected.contains(QChar::ParagraphSeparator))
        m_replaceDialog->SetFindText(selected);
    m_replaceDialog->show();
    m_replaceDialog->raise();
    m_replaceDialog->activateWindow();
}

void VRichEditView::ReportNotFound(const QString &text)
{
    AskUser(QStringLiteral("Строка {b}%1{n} в документе не найдена!").arg(EscapeMarkup(text)), QString(),
            VMB::Ok | VMB::IconAsterisk);
}

bool VRichEditView::FindNext(const QString &text, int flags)
{
    if (text.isEmpty())
        return false;
    const auto findFlags = QTextDocument::FindFlags(flags);
    QTextCursor found = document()->find(text, textCursor(), findFlags);
    if (found.isNull() && textCursor().selectionStart() > 0)
        found = document()->find(text, QTextCursor(document()), findFlags); // once round from the start
    if (found.isNull()) {
        ReportNotFound(text);
        return false;
    }
    setTextCursor(found);
    ensureCursorVisible();
    return true;
}

bool VRichEditView::ReplaceNext(const QString &text, const QString &with, int flags)
{
    if (text.isEmpty() || m_messageFlag || !TakeForEditingOnDemand())
        return false;
    // The selection is replaced only when it is what is looked for.
    QTextCursor cursor = textCursor();
    const Qt::CaseSensitivity cs = (flags & QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (cursor.hasSelection() && cursor.selectedText().compare(text, cs) == 0)
        cursor.insertText(with);
    setTextCursor(cursor);
    return FindNext(text, flags);
}

int VRichEditView::ReplaceAll(const QString &text, const QString &with, int flags)
{
    if (text.isEmpty() || m_messageFlag || !TakeForEditingOnDemand())
        return 0;
    const auto findFlags = QTextDocument::FindFlags(flags);
    int count = 0;
    QTextCursor edit(document());
    edit.beginEditBlock();
    QTextCursor found = document()->find(text, QTextCursor(document()), findFlags);
    while (!found.isNull()) {
        found.insertText(with);
        ++count;
        found = document()->find(text, found, findFlags);
    }
    edit.endEditBlock();
    if (count == 0)
        ReportNotFound(text);
    return count;
}

// --- printing and the clipboard -------------------------------------------------

void VRichEditView::PrintTo(QPrinter *printer)
{
    PrintDocument(*document(), printer);
}

void VRichEditView::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) { PrintTo(target); });
    dialog.exec();
}

void VRichEditView::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (textCursor().hasSelection())
        dialog.setOption(QAbstractPrintDialog::PrintSelection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (printer.printRange() == QPrinter::Selection) {
        // Only the selected part, in its formats.
        QTextDocument part;
        QTextCursor(&part).insertFragment(textCursor().selection());
        PrintDocument(part, &printer);
        return;
    }
    PrintTo(&printer);
}

void VRichEditView::CopyAsPlainText()
{
    // Copies carry the selection as text only, never as rich text: the
    // receiver gets the letters, not our formats.
    auto *data = new QMimeData;
    data->setText(SelectedText());
    QApplication::clipboard()->setMimeData(data);
}

QMimeData *VRichEditView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(SelectedText());
    return data;
}

// The selection as the file has it: a line shown in parts is one line.
QString VRichEditView::SelectedText() const
{
    const QTextCursor cursor = textCursor();
    // Lines gathered into one paragraph are lines of their own in the file.
    const QStringList paragraphs =
        cursor.selectedText().replace(QChar::LineSeparator, u'\n').split(QChar::ParagraphSeparator);
    QString text = paragraphs.value(0);
    QTextBlock block = document()->findBlock(cursor.selectionStart());
    for (qsizetype i = 1; i < paragraphs.size(); ++i) {
        block = block.next();
        if (block.userState() != kContinuedLine)
            text += u'\n';
        text += paragraphs.at(i);
    }
    return text;
}

bool VRichEditView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void VRichEditView::insertFromMimeData(const QMimeData *source)
{
    if (!TakeForEditingOnDemand())
        return;
    // Pasted text takes the format at the caret; nothing foreign comes in.
    // (Its letters need no character set of their own: every font this
    // viewer writes is a Cyrillic one.)
    if (!source->hasText())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    setTextCursor(cursor);
    const VClientSettings *settings = Settings();
    if (m_mode == kModeText && settings && settings->m_DerovEvo_formatAfterPaste) {
        // The whole text back in the viewer's one font, the caret where the paste left it.
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        ApplyDefaultFormat(kAlignLeft);
        RestoreSelection(start, end);
    }
}

void VRichEditView::dragEnterEvent(QDragEnterEvent *event)
{
    // Files are taken here (to be inserted, or refused with a word why),
    // never passed on to the window below.
    if (!LocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    // Text over a read-only document: the drop takes the document first.
    if (m_readOnly && !m_messageFlag && event->mimeData()->hasText() && IsShownAsFile()) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void VRichEditView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty()
        || (m_readOnly && !m_messageFlag && event->mimeData()->hasText() && IsShownAsFile())) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void VRichEditView::dropEvent(QDropEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (!files.isEmpty()) {
        const bool taken = DropFiles(files, event->position().toPoint());
        event->setDropAction(taken ? Qt::CopyAction : Qt::IgnoreAction);
        event->accept();
        return;
    }
    if (m_readOnly && !TakeForEditingOnDemand()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        return;
    }
    QTextEdit::dropEvent(event);
}

// Files dropped on an editable RTF document go into it at the drop point:
// RTF files with their formats, text files as text. Embedded objects are
// not something this viewer can write back, so other files are refused
// rather than lost at the next save.
bool VRichEditView::DropFiles(const QStringList &paths, const QPoint &at)
{
    if (m_mode != kModeRtf || m_readOnly || m_messageFlag) {
        AskUser(QStringLiteral("Вы не можете перетащить файл в этот документ.\nДля добавления в архив перетащите его в "
                               "нужную Вам папку.\nЕсли Вы хотите добавить его как объект в RTF документ, займите "
                               "этот документ для редактирования."),
                QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    QTextCursor cursor = cursorForPosition(at);
    bool any = false;
    for (const QString &path : paths) {
        const QString extension = VPreviewFileTypes::ExtensionOf(path);
        const VReadResult read = VFileReader::ReadRegularFile(path, 64 * 1024 * 1024);
        const QByteArray &bytes = read.bytes;
        QTextDocument part;
        bool usable = false;
        if (VRtfReader::LooksLikeRtf(bytes)) {
            const VRtfReadResult result = VRtfReader::Read(bytes, &part);
            usable = result.rtf && !result.readOnly;
        } else if (read.Ok() && VPreviewFileTypes::IsRichTextFile(extension)
                   && !VPreviewFileTypes::IsRtfModeFile(extension)) {
            VTextFileCodec codec;
            const VClientSettings *settings = Settings();
            codec.Load(bytes, QString(), !settings || settings->m_DerovEvo_Auto_Recording_quonEnabled);
            QTextCursor(&part).insertText(codec.Text());
            usable = true;
        }
        if (!usable) {
            AskUser(QStringLiteral("Файл {b}%1{n} не может быть вставлен в документ: в документ RTF вставляются только "
                                   "текстовые файлы и документы RTF, которые окно просмотра может сохранить.")
                        .arg(EscapeMarkup(QFileInfo(path).fileName())),
                    QString(), VMB::Ok | VMB::IconHand);
            continue;
        }
        cursor.insertFragment(QTextDocumentFragment(&part));
        any = true;
    }
    if (any)
        setTextCursor(cursor);
    return any;
}

// --- input ----------------------------------------------------------------------

void VRichEditView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (key == Qt::Key_Tab && (m_readOnly || m_messageFlag)) {
        PostToFrame(MakeMessage<&RWM_BOSSWINDOW_TABKEYPRESSED>(this));
        return;
    }
    if (key == Qt::Key_S && modifiers == Qt::ControlModifier) {
        RunCommand(kCmdSave);
        return;
    }
    if (key == Qt::Key_H && modifiers == Qt::ControlModifier) {
        RunCommand(kCmdReplace);
        return;
    }
    // Ctrl + Shift + "," and "." (with Shift they arrive as "<" and ">",
    // and as the letters of those keys on a Russian layout) size the
    // selection; the text never gets them.
    if ((modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
        const bool smaller = key == Qt::Key_Comma || key == Qt::Key_Less || key == 0x0411 /* Б */;
        const bool larger = key == Qt::Key_Period || key == Qt::Key_Greater || key == 0x042E /* Ю */;
        if (smaller || larger) {
            StepSelectionHeight(larger);
            return;
        }
    }
    if (key == Qt::Key_F4 && modifiers == Qt::NoModifier) {
        if (m_readOnly && VPreviewFileTypes::IsRichTextFile(m_shownExtension)) {
            TakeForEditingOnDemand();
        } else if (!m_messageFlag) {
            VDocumentRecord record = m_record;
            VDocManipulator().OpenDocument(record, VDocManipulator::ModeEdit, 1, 0);
        }
        return;
    }
    if (event == QKeySequence::Paste || event == QKeySequence::Cut) {
        if (!TakeForEditingOnDemand())
            return;
        if (event == QKeySequence::Cut) {
            CopyAsPlainText();
            textCursor().removeSelectedText();
            return;
        }
    }
    if (event == QKeySequence::Copy) {
        CopyAsPlainText();
        return;
    }
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint()
                        && !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    const bool erasing = key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Return
                         || key == Qt::Key_Enter;
    if ((typing || erasing) && m_readOnly && !m_messageFlag) {
        if (!TakeForEditingOnDemand())
            return;
    }
    QTextEdit::keyPressEvent(event);
    StoreSelection();
}

void VRichEditView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QTextEdit::wheelEvent(event);
        return;
    }
    if (m_mode == kModeText && !m_messageFlag) {
        ZoomTextByWheel(event->angleDelta().y());
        event->accept();
        return;
    }
    // Elsewhere Ctrl changes nothing: the wheel scrolls as it does without it.
    QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                      event->buttons(), event->modifiers() & ~Qt::ControlModifier, event->phase(), event->inverted(),
                      event->source());
    QAbstractScrollArea::wheelEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void VRichEditView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        StoreSelection();
}

void VRichEditView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    const auto add = [&](const QString &text, int command, bool enabled) {
        QAction *action = menu.addAction(text);
        action->setData(command);
        action->setEnabled(enabled);
    };
    add(QStringLiteral("Вырезать\tCtrl-X"), kCmdCut, true);
    add(QStringLiteral("Копировать\tCtrl-C"), kCmdCopy, textCursor().hasSelection());
    add(QStringLiteral("Вставить\tCtrl-V"), kCmdPaste, true);
    menu.addSeparator();
    add(QStringLiteral("Шрифт..."), kCmdFont, CommandState(kCmdFont) & 1);
    add(QStringLiteral("Список…"), kCmdBullet, textCursor().hasSelection());
    menu.addSeparator();
    add(QStringLiteral("Сохранить документ"), kCmdSave, CommandState(kCmdSave) & 1);
    add(QStringLiteral("Авто-кодировка"), kCmdRecode, CommandState(kCmdRecode) & 1);
    add(QStringLiteral("Преобразовать в RTF"), kCmdToRtf, CommandState(kCmdToRtf) & 1);
    add(QStringLiteral("Преобразовать в текст"), kCmdToText, CommandState(kCmdToText) & 1);
    add(QStringLiteral("Перенос строк"), kCmdWordWrap, true);
    add(QStringLiteral("Просмотр перед печатью"), kCmdPrintPreview, CommandState(kCmdPrintPreview) & 1);
    add(QStringLiteral("Заменить\tCtrl-H"), kCmdReplace, CommandState(kCmdReplace) & 1);
    // The document's own commands, done by the document list.
    menu.addSeparator();
    for (const DocumentCommand &command : kDocumentCommands) {
        if (command.command == 32860)
            continue; // the same as 32861
        add(CommandText(command.command, command.text), command.command, CommandState(command.command) & 1);
    }
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, 0)) : event->globalPos();
    if (QAction *chosen = menu.exec(at))
        RunCommand(chosen->data().toInt());
}

// --- commands -------------------------------------------------------------------

bool VRichEditView::OnCmdMsg(int commandId)
{
    return RunCommand(commandId);
}

int VRichEditView::OnUpdateCmd(int commandId)
{
    return CommandState(commandId);
}

int VRichEditView::CommandState(int commandId)
{
    const bool rtf = m_mode == kModeRtf;
    const bool text = m_mode == kModeText;
    switch (commandId) {
    case kCmdFont: return State((text || rtf) && !m_messageFlag);
    case kCmdBullet: {
        if (!rtf || m_messageFlag)
            return 0;
        return State(true, textCursor().currentList() ? 1 : 0);
    }
    case kCmdWordWrap: return State(true, lineWrapMode() == WidgetWidth ? 1 : 0);
    case kCmdShowAsText:
        return State(m_messageFlag && !m_noticeFlag && m_record.GetHDoc() > 0 && !m_record.GetExtension().isEmpty()
                     && isVisible());
    case kCmdToRtf: return State(text && !m_readOnly && !m_messageFlag);
    case kCmdToText: return State(rtf && !m_messageFlag && !m_readOnly);
    case kCmdRecode: {
        const VClientSettings *settings = Settings();
        return State(!m_messageFlag, settings && settings->m_DerovEvo_Auto_Recording_quonEnabled ? 1 : 0);
    }
    case kCmdPrintPreview: return State(!m_messageFlag);
    case kCmdBold:
    case kCmdItalic:
    case kCmdUnderline:
    case kCmdCentre:
    case kCmdLeft:
    case kCmdRight: return State(rtf && !m_messageFlag);
    case kCmdSave:
        return State(VPreviewFileTypes::IsRichTextFile(m_shownExtension) && !m_readOnly && document()->isModified());
    case kCmdReplace: return State(!m_messageFlag);
    case kCmdPrint:
    case kCmdPrintDirect: return State(true);
    default: break;
    }
    // The list answers for its own commands: enabled and the check.
    if (const DocumentCommand *command = FindDocumentCommand(commandId))
        return int(SendToFrame({*command->update})) & 7;
    return -1;
}

bool VRichEditView::RunCommand(int commandId)
{
    const bool rtf = m_mode == kModeRtf;
    switch (commandId) {
    case kCmdWordWrap: {
        const bool wrap = lineWrapMode() != WidgetWidth;
        setLineWrapMode(wrap ? WidgetWidth : NoWrap);
        if (VClientSettings *settings = Settings())
            settings->m_DerovEvo_WordWrap = wrap ? 1 : 0;
        return true;
    }
    case kCmdShowAsText:
        if (CommandState(kCmdShowAsText) & 1) {
            m_asTextRequest = true;
            const VDocumentRecord record = m_record;
            ShowItem(0, &record);
        }
        return true;
    case kCmdToRtf: ConvertToRtf(); return true;
    case kCmdToText: ConvertToText(); return true;
    case kCmdRecode: Recode(); return true;
    case kCmdPrintPreview:
        if (!m_messageFlag)
            PrintPreview();
        return true;
    case kCmdPrint: Print(); return true;
    case kCmdPrintDirect: {
        QPrinter printer(QPrinter::HighResolution);
        PrintTo(&printer);
        return true;
    }
    case kCmdSave:
        if (IsShownAsFile() && !m_readOnly && !m_messageFlag)
            SaveToFile(m_record, m_localPath);
        return true;
    case kCmdCopy: CopyAsPlainText(); return true;
    case kCmdCut:
        if (TakeForEditingOnDemand()) {
            CopyAsPlainText();
            textCursor().removeSelectedText();
        }
        return true;
    case kCmdPaste:
        if (const QMimeData *data = QApplication::clipboard()->mimeData())
            insertFromMimeData(data);
        return true;
    case kCmdBold:
    case kCmdItalic:
    case kCmdUnderline:
    case kCmdCentre:
    case kCmdLeft:
    case kCmdRight:
    case kCmdBullet: {
        if (!rtf || m_messageFlag || !TakeForEditingOnDemand())
            return true;
        QTextCursor cursor = textCursor();
        QTextCharFormat format;
        const QTextCharFormat current = cursor.charFormat();
        if (commandId == kCmdBold)
            format.setFontWeight(current.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
        else if (commandId == kCmdItalic)
            format.setFontItalic(!current.fontItalic());
        else if (commandId == kCmdUnderline)
            format.setFontUnderline(!current.fontUnderline());
        if (commandId <= kCmdUnderline) {
            cursor.mergeCharFormat(format);
            mergeCurrentCharFormat(format);
        } else if (commandId == kCmdBullet) {
            if (QTextList *list = cursor.currentList()) {
                QTextBlockFormat plain = cursor.blockFormat();
                list->remove(cursor.block());
                plain.setObjectIndex(-1);
                cursor.setBlockFormat(plain);
            } else {
                cursor.createList(QTextListFormat::ListDisc);
            }
        } else {
            setAlignment(commandId == kCmdCentre ? Qt::AlignHCenter
                         : commandId == kCmdRight ? Qt::AlignRight
                                                  : Qt::AlignLeft);
        }
        return true;
    }
    case kCmdFont: ChooseFont(); return true;
    case kCmdReplace: ShowReplaceDialog(); return true;
    default: break;
    }
    if (const DocumentCommand *command = FindDocumentCommand(commandId)) {
        SendToFrame({*command->message});
        return true;
    }
    return false;
}
