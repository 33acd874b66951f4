#include "vricheditview.h"

#include "vaskuser.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vdatetimetext.h"
#include "vdocmanipulator.h"
#include "veventsounds.h"
#include "vmarkupdocument.h"
#include "vmarkuprenderer.h"
#include "vmarkuptext.h"
#include "vpreviewdescriptions.h"
#include "vpreviewfiletypes.h"
#include "vpreviewtypes.h"
#include "vrtfreader.h"
#include "vrtfwriter.h"
#include "vusergroupcache.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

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

// The preview commands the document list asks for through the hub.
struct HubCommand
{
    const VMessageId *message;
    const VMessageId *update;
    int command;
};
const HubCommand kHubCommands[] = {
    {&RWM_3DIRI_ID_FORMAT_FONT, &RWM_3DIRI_ID_FORMAT_FONT_UPDATE, kCmdFont},
    {&RWM_3DIRI_ID_INSERT_BULLET, &RWM_3DIRI_ID_INSERT_BULLET_UPDATE, kCmdBullet},
    {&RWM_3DIRI_ID_WORD_WRAP, &RWM_3DIRI_ID_WORD_WRAP_UPDATE, kCmdWordWrap},
    {&RWM_3DIRI_CM_SHOW_IN_3DIRI_AS_TEXT, &RWM_3DIRI_CM_SHOW_IN_3DIRI_AS_TEXT_UPDATE, kCmdShowAsText},
    {&RWM_3DIRI_ID_CHANGE_TEXT_TO_RTF, &RWM_3DIRI_ID_CHANGE_TEXT_TO_RTF_UPDATE, kCmdToRtf},
    {&RWM_3DIRI_ID_CHANGE_RTF_TO_TEXT, &RWM_3DIRI_ID_CHANGE_RTF_TO_TEXT_UPDATE, kCmdToText},
    {&RWM_3DIRI_RECODE_AUTO, &RWM_3DIRI_RECODE_AUTO_UPDATE, kCmdRecode},
    {&RWM_3DIRI_ID_FILE_PRINT_PREVIEW, &RWM_3DIRI_ID_FILE_PRINT_PREVIEW_UPDATE, kCmdPrintPreview},
};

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

QString PlainTextOf(const QTextDocument *document)
{
    return document->toRawText().replace(QChar::ParagraphSeparator, u'\n');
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

VLResult VRichEditView::SendToFrame(VMessageId id, VWParam wParam, VLParam lParam)
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->SendToMainWindow(id, wParam, lParam) : 0;
}

void VRichEditView::PostToFrame(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const VClientContext *context = VClientContext::Instance())
        context->PostToMainWindow(id, wParam, lParam);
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
        SendToFrame(RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE, id, reinterpret_cast<VLParam>(static_cast<VMessageTarget *>(this)));
    };
    for (const VMessageId id : messages)
        subscribe(id);
    for (const HubCommand &command : kHubCommands) {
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
    const auto *record = reinterpret_cast<const VDocumentRecord *>(lParam);
    if (id == RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED)
        return ShowItem(int(wParam), record);
    if (id == RWM_VIEWWINDOW_ACTIVATE) {
        if (!record)
            return 0;
        if (VPreviewFileTypes::IsSameDocumentFile(*record, m_record, m_localPath))
            PostToFrame(RWM_ACTIVATE_ME, 0, 3);
        else
            ShowItem(0, record);
        return 1;
    }
    if (id == RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT || id == RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT)
        return OnBeforeDocumentOperation(record);
    if (id == RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT || id == RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT) {
        if (record && !m_messageFlag && VPreviewFileTypes::IsSameDocument(*record, m_record)) {
            m_record = *record;
            m_notMine = m_record.GetHolderId() != CurrentUser();
            UpdateReadOnly();
        }
        return 0;
    }
    if (id == RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT) {
        if (!record)
            return 1;
        const VDocumentRecord copy = *record;
        ClearItem();
        ShowItem(int(wParam & 0xFFFF), &copy);
        return 1;
    }
    if (id == RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR) {
        const QString text = lParam ? *reinterpret_cast<const QString *>(lParam) : QString();
        if (wParam & VPreviewFlags::Notice) {
            ShowMessageText(text, kAlignLeft);
            m_noticeFlag = true;
        } else {
            ShowError(text);
        }
        document()->setModified(false);
        return 1;
    }
    if (id == RWM_FILENAME_CHANGED) {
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
    for (const HubCommand &command : kHubCommands) {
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
    ShowMessageText(QStringLiteral("\n{b}{l}{10}Ошибка:  {n}{b}{l}") + text
                        + QStringLiteral("{n}\n\n\n\n Дата сообщения: {i}") + EscapeMarkup(when),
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
    ShowMessageText(NonTextDescription(m_record, EscapeMarkup(type), VViewerPresence()), kAlignLeft);
}

bool VRichEditView::IsShownAsFile() const
{
    return VPreviewFileTypes::IsRichTextFile(m_shownExtension) || m_asText;
}

void VRichEditView::SaveIfEdited()
{
    if (IsShownAsFile() && !m_readOnly && !m_messageFlag && !m_localPath.isEmpty())
        SaveToFile(m_record, m_localPath);
}

int VRichEditView::ShowItem(int flags, const VDocumentRecord *record)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;

    SaveIfEdited();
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
    const bool inCache = GetCachedFilePath(&cached, record->GetHDoc(), record->GetEdition());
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
    if (autoDownload || forced) {
        if ((!sameFile || m_notMine) && record->GetVersion() != 0) {
            VDocManipulator manipulator;
            VRequestStatus status;
            QString path;
            VDocumentRecord copy = *record;
            if (!manipulator.GetLatestVersion(copy, &path, openMode, 1, nullptr, &status, 0)) {
                ShowError(EscapeMarkup(status.GetText()));
                document()->setModified(false);
                ClearItem();
                return 0;
            }
            m_localPath = path.left(255);
        } else if (sameFile) {
            m_localPath = oldPath;
        }
    } else {
        m_localPath = cached.left(255);
    }
    if (sameFile && !m_asText && m_notMine && !m_previousMessageFlag)
        return 1;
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
    return 1;
}

int VRichEditView::LoadFile(const VDocumentRecord &record, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Не могу открыть файл {b}%1{n}").arg(EscapeMarkup(path)));
        m_messageFlag = true;
        return 0;
    }
    const QByteArray bytes = file.readAll();
    const QString extension = VPreviewFileTypes::ExtensionOf(path);
    const StreamMode previous = m_mode;
    // Without an extension the content tells RTF from text.
    const bool rtf = VPreviewFileTypes::IsRtfModeFile(extension)
                     || (extension.isEmpty() && VRtfReader::LooksLikeRtf(bytes));
    m_mode = rtf ? kModeRtf : kModeText;
    ResetContent();
    if (rtf && !m_asText) {
        const VRtfReadResult result = VRtfReader::Read(bytes, document());
        if (!result.rtf) {
            // Not RTF after all: shown as its text, never written back.
            m_codec.Load(bytes, QString(), true);
            ApplyDefaultFormat(kAlignLeft);
            QTextCursor(document()).insertText(m_codec.Text());
            m_keepReason = QStringLiteral("Документ открыт только для чтения: файл не является документом RTF.");
        } else if (result.readOnly) {
            m_keepReason = result.reason;
        }
        if (!m_keepReason.isEmpty())
            SetStatus(m_keepReason);
    } else {
        if (!(previous == kModeText && m_mode == kModeText && !m_previousMessageFlag))
            ApplyDefaultFormat(kAlignLeft);
        const VClientSettings *settings = Settings();
        m_codec.Load(bytes, rtf ? QString() : record.GetEncoding(),
                     !settings || settings->m_DerovEvo_Auto_Recording_quonEnabled);
        SetPane2(GetCodePageShortName(m_codec.DetectedPage()));
        ApplyDefaultFormat(kAlignLeft);
        QTextCursor cursor(document());
        cursor.insertText(m_codec.Text());
        ::ApplyDefaultFormat(document(), kAlignLeft, Style());
    }
    moveCursor(QTextCursor::Start);
    document()->setModified(false);
    return 1;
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
}

// --- editing and saving -------------------------------------------------------

bool VRichEditView::TakeForEditingOnDemand()
{
    if (!m_readOnly)
        return true;
    if (m_taking || m_messageFlag || m_asText || !m_keepReason.isEmpty())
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

int VRichEditView::SaveToFile(const VDocumentRecord &record, const QString &path)
{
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
    if (!info.exists() || !info.isWritable()) {
        AskUser(QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\nНет такого файла или он открыт в "
                               "режиме только для чтения!")
                    .arg(EscapeMarkup(path)),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    const QByteArray bytes = m_mode == kModeRtf ? VRtfWriter::Write(*document()) : m_codec.Save(PlainTextOf(document()));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        AskUser(QStringLiteral("Ошибка при сохранении на диске файла {b}%1{n}!\n %2")
                    .arg(EscapeMarkup(path), EscapeMarkup(out.errorString())),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    SetStatus(QStringLiteral("Файл '%1' успешно сохранен.").arg(info.fileName()));
    document()->setModified(false);
    int32_t handle = record.GetHDoc();
    SendToFrame(RWM_DOCMANIPULATOR_UPDATE_HANDLE, 0, reinterpret_cast<VLParam>(&handle));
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
    document()->setModified(true);
    const QString folder = PrivateTempFolder();
    const QString path = folder + u'/' + m_record.GetName() + (toRtf ? QStringLiteral(".RTF") : QStringLiteral(".TXT"));
    m_localPath = path.left(255);
    QFile create(m_localPath);
    if (folder.isEmpty() || !create.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        AskUser(QStringLiteral("Не могу открыть для записи файл: {b}%1{n}").arg(EscapeMarkup(m_localPath)), QString(),
                VMB::Ok | VMB::IconHand);
        return;
    }
    create.close();
    if (!SaveToFile(m_record, m_localPath)) {
        AskUser(QStringLiteral("Не могу сохранить файл: {b}%1{n}").arg(EscapeMarkup(m_localPath)), QString(),
                VMB::Ok | VMB::IconHand);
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
    QTextCursor restore(document());
    restore.setPosition(qMin(start, document()->characterCount() - 1));
    restore.setPosition(qMin(end, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(restore);
    if (m_readOnly)
        document()->setModified(false);
}

// --- printing and the clipboard -------------------------------------------------

void VRichEditView::PrintTo(QPrinter *printer)
{
    // Print margins of 720 twips (half an inch) on all sides.
    printer->setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
    document()->print(printer);
}

void VRichEditView::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) { PrintTo(target); });
    dialog.exec();
}

void VRichEditView::CopyAsPlainText()
{
    // Copies carry the selection as text only, never as rich text: the
    // receiver gets the letters, not our formats.
    auto *data = new QMimeData;
    data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    QApplication::clipboard()->setMimeData(data);
}

QMimeData *VRichEditView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    return data;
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
    if (source->hasText())
        textCursor().insertText(source->text());
}

// --- input ----------------------------------------------------------------------

void VRichEditView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (key == Qt::Key_Tab && (m_readOnly || m_messageFlag)) {
        PostToFrame(RWM_BOSSWINDOW_TABKEYPRESSED, 0, reinterpret_cast<VLParam>(static_cast<QWidget *>(this)));
        return;
    }
    if (key == Qt::Key_S && modifiers == Qt::ControlModifier) {
        RunCommand(kCmdSave);
        return;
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
    if (VClientSettings *settings = Settings()) {
        settings->m_LastUsedDocSelStart = textCursor().selectionStart();
        settings->m_LastUsedDocSelEnd = textCursor().selectionEnd();
    }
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
    default: return -1;
    }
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
    case kCmdPrint:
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
    case kCmdFont: return true;
    default: return false;
    }
}
