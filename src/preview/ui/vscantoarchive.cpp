/*
 * Turns a scan command into archive documents. OnScanToArchive lets the user fill in the scan
 * parameters in a sheet, opens the chosen scanner, passes it its options and starts the
 * acquisition. CopyImage writes each page to a temporary file and queues its path;
 * TransfersFinished takes the queue, creates one document per file and may ask the server to
 * recognise it. The parameters, the queue and the running number live in the one object, so the
 * sheet's choices must be in place before pages arrive.
 */
#include "vscantoarchive.h"

#include "vaskuser.h"
#include "clientview.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdoccreator.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vsystemerrors.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcScan, "tessivo.scan", QtWarningMsg)

VScanToArchive *g_instance = nullptr;
// Holds the temporary folder across scans; destroying or replacing the QTemporaryDir deletes the
// folder with whatever is still in it.
std::unique_ptr<QTemporaryDir> g_folder;

// Answers -1 when there is no list or the list has no current folder, the same value VScanParams
// starts with.
int32_t ShownFolder(CMainFrame &frame)
{
    // The folder whose documents the list shows; the sheet's folder box
    // starts from it.
    const ClientView *list = frame.findChild<ClientView *>();
    const VFolderRecord *folder = list ? list->CurrentFolder() : nullptr;
    return folder ? folder->GetHFolder() : -1;
}

} // namespace

VScanToArchive::VScanToArchive()
{
    g_instance = this;
    m_sheet = [](QWidget *parent, VScanParams &params) { return ShowScanSettings(parent, params); };
    m_clock = [] { return QDateTime::currentDateTime(); };
}

// Clears the pointer only if it still names this object, so destroying an older instance leaves a
// newer one registered.
VScanToArchive::~VScanToArchive()
{
    if (g_instance == this)
        g_instance = nullptr;
}

VScanToArchive *VScanToArchive::Instance()
{
    return g_instance;
}

void VScanToArchive::Install()
{
    // Static, because the sink pointer given to the frame must stay good after Install returns.
    static VScanToArchive flow;
    CMainFrame::SetScanSink(&flow);
    CMainFrame::SetCommandHandler(CMainFrame::kScanCommand, [] {
        if (CMainFrame *frame = CMainFrame::Instance(); frame && VScanToArchive::Instance())
            VScanToArchive::Instance()->OnScanToArchive(*frame);
    });
}

// Creates the folder on first use and tries again if the last one was not valid. An empty string
// means it could not be created; CopyImage checks for that.
QString VScanToArchive::TempFolder()
{
    if (!g_folder || !g_folder->isValid())
        g_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessivo-scan-XXXXXX"));
    return g_folder->isValid() ? g_folder->path() : QString();
}

void VScanToArchive::OnScanToArchive(CMainFrame &frame)
{
    if (!frame.IsValidDriver())
        return;
    const QList<VScanSource> sources = frame.Sources();
    if (sources.isEmpty())
        AskUser(QStringLiteral("Получение изображения невозможно, так как TWAIN устройство не обнаружено."),
                QString(), VMB::Ok);
    m_params.sources = sources;
    // The remembered scanner is matched by its device name: two scanners of
    // one model have the same product name.
    VClientSettings *settings = VClientSettings::Instance();
    const QString remembered = settings ? settings->m_TWAINSourseProductName : QString();
    // m_params outlives the command, so without a match the index of the previous scan stays. It
    // falls back to 0 only when it is -1 or past the end: index 2 with two scanners left becomes
    // 0. With no scanners it is -1, and the sheet still opens after the notice.
    for (int i = 0; i < sources.size(); ++i)
        if (!remembered.isEmpty() && sources[i].name == remembered)
            m_params.sourceIndex = i;
    if (m_params.sourceIndex == -1 || m_params.sourceIndex >= sources.size())
        m_params.sourceIndex = sources.isEmpty() ? -1 : 0;
    m_params.currentFolder = ShownFolder(frame);
    // The options dialog lists what the chosen scanner itself offers.
    m_params.optionChoices = [](const QString &device, VScanOptionChoices &choices) {
        // Looks the frame up when called instead of capturing it, since this function stays in
        // m_params after the command ends.
        CMainFrame *main = CMainFrame::Instance();
        return main && main->OptionChoices(device, choices);
    };
    // Numbering restarts with each command, and TransfersFinished counts on from here.
    m_runningNumber = 1;
    if (m_sheet(&frame, m_params) != VMB::IdOk)
        return;
    if (m_params.sourceIndex == -1) {
        AskUser(QStringLiteral("Не выбрано TWAIN устройство."), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    if (m_params.sourceIndex >= m_params.sources.size())
        return;
    const QString device = m_params.sources[m_params.sourceIndex].name;
    if (settings)
        settings->m_TWAINSourseProductName = device;
    // Clears the mark of an earlier run, so that OpenFailed after Acquire speaks for this one.
    frame.ClearOpenFailed();
    frame.CloseSource();
    bool failed = false;
    if (frame.OpenSource(device)) {
        for (const auto &option : std::as_const(m_params.scannerOptions))
            if (!frame.SetOption(option.first, option.second))
                qCInfo(lcScan) << "option" << option.first << "not taken:" << frame.StatusText();
        // A feeder is read until it runs empty; a flatbed never does, so it
        // gives one page per command, as its own scan button would.
        bool feeder = false;
        // The source value decides the page count: "ADF Duplex" contains "adf" in any case and
        // gives -1, while "Flatbed", or no source option, gives 1.
        for (const auto &option : std::as_const(m_params.scannerOptions)) {
            const QString value = option.second.toString();
            if (option.first == QLatin1String("source")
                && (value.contains(QLatin1String("feeder"), Qt::CaseInsensitive)
                    || value.contains(QLatin1String("adf"), Qt::CaseInsensitive)))
                feeder = true;
        }
        // A failed Acquire is reported here only when the source could not be opened; other
        // failures bring no message from this method.
        if (!frame.Acquire(feeder ? -1 : 1, device) && frame.OpenFailed())
            failed = true;
    } else {
        failed = true;
    }
    if (failed)
        AskUser(QStringLiteral("Ошибка при работе с TWAIN устройством.\r\nВозможно, устройство не установлено или не "
                               "найдено."),
                QString(), VMB::Ok | VMB::IconHand);
}

void VScanToArchive::CopyImage(const QByteArray &dib, const VImageInfo &info)
{
    VDib page;
    if (!page.FromGlobal(dib)) {
        // A page the bitmap refuses is not widened or saved.
        qCWarning(lcScan) << "a scanned page was refused as a bitmap";
        return;
    }
    // The page is taken as it is only if both the transfer's info and the bitmap say 24 bits;
    // otherwise it is widened into m_pageBitmap.
    if (info.bitsPerPixel == 24 && page.GetBitCount() == 24)
        m_pageBitmap = page;
    else if (!ExpandTo24Bit(page, m_pageBitmap))
        return;
    const QString folder = TempFolder();
    QTemporaryFile file(folder + QStringLiteral("/scannedImageXXXXXX") + ImageFormatExtension(m_params.imageFormat));
    // The file must outlive this QTemporaryFile, because it is read later, in TransfersFinished,
    // which also removes it.
    file.setAutoRemove(false);
    if (folder.isEmpty() || !file.open()) {
        AskUser(QStringLiteral("Ошибка при работе с TWAIN устройством.\r\nВозможно, устройство не установлено или не "
                               "найдено."),
                QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    const QString path = file.fileName();
    file.close();
    if (!m_pageBitmap.Save(path, m_params.imageFormat)) {
        // Read before QFile::remove and the message building, either of which may overwrite errno.
        const int error = errno;
        // Never uploaded empty: the page is reported and left out.
        QFile::remove(path);
        AskUser(QStringLiteral("Ошибка при создании документа: %1")
                    .arg(QStringLiteral("не удалось записать файл ") + EscapeMarkup(path) + QStringLiteral("\n\n")
                         + FormatSystemError(error)),
                QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    m_scannedFiles.append(path);
}

void VScanToArchive::TransfersFinished()
{
    const QString user = [] {
        const VClientContext *context = VClientContext::Instance();
        VServerSession *session = VClientContext::CurrentSession();
        QString name;
        if (context && session) {
            VRequestStatus status;
            session->GetUserNameCached(context->UserId(), name, status);
        }
        return name;
    }();
    VNameTemplate nameTemplate;
    // The resolver advances m_runningNumber each time the mask's number field is resolved. With
    // one such field three pages get 1, 2 and 3; if the second document fails its number is still
    // spent.
    nameTemplate.SetResolver([this, user](int id) { return ResolveScanMaskField(id, m_clock(), user, &m_runningNumber); });
    // Empties the queue before any message box or server call, so pages of a later scan start a
    // fresh list.
    const QStringList files = std::exchange(m_scannedFiles, {});
    int32_t lastHandle = 0;
    const VClientContext *context = VClientContext::Instance();
    for (int i = 0; i < files.size(); ++i) {
        const QString name = ExpandScanName(nameTemplate, m_params.nameMask);
        VDocumentRecord record;
        VRequestStatus status;
        VDocCreator creator;
        const int result = creator.CreateDocumentFromFile(name, files[i], m_params.targetFolder, false, &record, true,
                                                          &status);
        // Both the result and the status must be good; the handle and version in record are used
        // only then.
        const bool made = result && !status.Failed();
        if (!made)
            AskUser(QStringLiteral("Ошибка при создании документа: %1").arg(status.GetText()), QString(), VMB::Ok);
        QFile::remove(files[i]);
        if (made)
            lastHandle = record.GetHDoc();
        // One refresh for the whole batch, sent at the last file even if that one failed. It
        // carries the last handle made, or 0 if none was, and goes out before the last document's
        // recognition request.
        if (i == files.size() - 1 && context)
            context->SendToMainWindow(MakeMessage<&RWM_EV_BOSSWINDOW_REFRESH>(0, &lastHandle));
        // Recognition is asked for a document that was made, and only from a
        // server that offers it.
        if (made && context && VClientContext::CurrentSession() && context->HasExtendedServer()
            && m_params.recognitionStrategy != 0) {
            VServerSession *session = VClientContext::CurrentSession();
            VRequestStatus recognition;
            if (session
                && !session->SetRecognitionState(record.GetHDoc(), record.GetVersion(), 1,
                                                 m_params.recognitionStrategy, recognition))
                AskUser(recognition.GetText(), QString(), VMB::Ok | VMB::IconHand);
        }
    }
}
