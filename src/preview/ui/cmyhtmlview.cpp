#include "cmyhtmlview.h"
#include "vdiagnostics.h"

#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcp1251.h"
#include "vdocmanipulator.h"
#include "vfileholders.h"
#include "vfilereader.h"
#include "vfileviewersteps.h"
#include "vfilewriter.h"
#include "vhooks.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vpdfview.h"
#include "vpreviewfiletypes.h"
#include "vpreviewtypes.h"
#include "vsystemerrors.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QtDebug>

#include <cerrno>

#include <sys/stat.h>

namespace {

VHookSlot<CMyHtmlView::OfficeConverter> &OfficeConverterSlot()
{
    static VHookSlot<CMyHtmlView::OfficeConverter> slot;
    return slot;
}

constexpr int kCommandPrint = 57607;
// Pictures larger than this are not decoded for the preview.
constexpr int kPictureAllocationLimitMb = 512;
// Pages, and the pictures and style sheets beside them, are read up to this.
constexpr qint64 kPageFileLimit = 64 * 1024 * 1024;
constexpr qint64 kShortcutFileLimit = 1024 * 1024;

QImage ReadPicture(QIODevice *device)
{
    QImageReader reader(device);
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

bool IsPictureExtension(const QString &extension)
{
    static const char *const kPictures[] = {".jpg", ".jpeg", ".jpe", ".gif"};
    for (const char *picture : kPictures)
        if (extension.compare(QLatin1String(picture), Qt::CaseInsensitive) == 0)
            return true;
    // Further picture types the user lists for this viewer (".png" and the
    // like) are pictures too when Qt reads them.
    const QByteArray format = extension.mid(1).toLower().toLatin1();
    return !format.isEmpty() && format != "pdf" && format != "svg" && format != "svgz"
           && QImageReader::supportedImageFormats().contains(format);
}

// An HTML file's text: UTF-8 when it says so or is valid UTF-8, else the
// Windows code page the archive's pages are written in.
QString DecodeHtml(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(2048).toLower();
    const bool saysUtf8 = head.contains("charset=utf-8") || head.contains("charset=\"utf-8\"");
    if (!saysUtf8 && (head.contains("windows-1251") || head.contains("cp1251")))
        return VCp1251::ToUnicode(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return VCp1251::ToUnicode(bytes);
}

} // namespace

// --- the picture page ---------------------------------------------------------

VPictureView::VPictureView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("VPictureView"));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

QSize VPictureView::FittedSize(QSize picture, QSize client)
{
    const int width = client.width() - 20;
    const int height = client.height() - 35;
    if (picture.isEmpty() || (picture.width() <= width && picture.height() <= client.height() - 30))
        return picture;
    if (width <= 0 || height <= 0)
        return {1, 1};
    // Relatively wider than the pane: fitted to its width, else its height.
    if (qint64(picture.width()) * height > qint64(picture.height()) * width)
        return {width, qMax(1, int(qint64(picture.height()) * width / picture.width()))};
    return {qMax(1, int(qint64(picture.width()) * height / picture.height())), height};
}

void VPictureView::SetImage(const QImage &image)
{
    m_image = image;
    m_fullSize = false;
    UpdateScrollSizes();
    viewport()->update();
}

void VPictureView::Clear()
{
    SetImage(QImage());
}

void VPictureView::SetFullSize(bool fullSize)
{
    m_fullSize = fullSize;
    UpdateScrollSizes();
    viewport()->update();
}

QRect VPictureView::PictureRect() const
{
    if (m_image.isNull())
        return {};
    const QSize client = viewport()->size();
    if (m_fullSize) {
        const int x = qMax(0, (client.width() - m_image.width()) / 2);
        return QRect(QPoint(x - horizontalScrollBar()->value(), 8 - verticalScrollBar()->value()), m_image.size());
    }
    const QSize size = FittedSize(m_image.size(), client);
    return QRect(QPoint(qMax(0, (client.width() - size.width()) / 2), 8), size);
}

void VPictureView::UpdateScrollSizes()
{
    const QSize client = viewport()->size();
    const QSize doc = m_fullSize && !m_image.isNull() ? m_image.size() + QSize(0, 16) : QSize();
    horizontalScrollBar()->setRange(0, qMax(0, doc.width() - client.width()));
    verticalScrollBar()->setRange(0, qMax(0, doc.height() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
}

void VPictureView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_fullSize);
    painter.drawImage(PictureRect(), m_image);
}

void VPictureView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void VPictureView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && PictureRect().contains(event->position().toPoint()))
        SetFullSize(!m_fullSize);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// --- HTML pages ---------------------------------------------------------------

VSafeTextBrowser::VSafeTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("VSafeTextBrowser"));
    m_resources = new VPageResources(this);
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, new VPagePictures(m_resources, this));
    connect(m_resources, &VPageResources::PicturesArrived, this, &VSafeTextBrowser::OnPicturesArrived);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        if (IsOpenableLink(url))
            QDesktopServices::openUrl(url);
    });
}

void VSafeTextBrowser::SetPageFolder(const QString &folder, VConfinedFolder opened)
{
    // The text document keeps what it was given across pages.
    for (const QUrl &name : std::as_const(m_addedNames))
        document()->addResource(QTextDocument::ImageResource, name, QVariant());
    m_addedNames.clear();
    m_resources->SetDevicePixelRatio(devicePixelRatioF());
    m_resources->StartPage(folder, std::move(opened));
}

void VSafeTextBrowser::OnPicturesArrived(const QList<QUrl> &names)
{
    // The text document holds an empty picture for these names since it
    // asked for them: it is given the decoded one.
    for (const QUrl &name : names) {
        document()->addResource(QTextDocument::ImageResource, name,
                                m_resources->Resource(QTextDocument::ImageResource, name));
        m_addedNames.append(name);
    }
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

bool VSafeTextBrowser::IsOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

QVariant VSafeTextBrowser::loadResource(int type, const QUrl &name)
{
    // Whatever is refused is answered with an empty value of its kind, never
    // an invalid one: on an invalid answer the text document goes and reads
    // the named file itself.
    return m_resources->Resource(type, name);
}

void VSafeTextBrowser::PrintPage(QPrinter *printer) const
{
    // Qt prints a copy of the page whose layout draws the pictures its own
    // way, reading by name what this browser refused. This copy draws them
    // as the pane does: its layout has the pane's picture handler before it
    // holds anything to lay out. It asks the page for its resources, and so
    // this browser; having pages of its own, it is printed as it is.
    m_resources->FinishPictures();
    QTextDocument *page = document();
    QTextDocument copy(page);
    copy.documentLayout()->registerHandler(QTextFormat::ImageObject, new VPagePictures(m_resources, &copy));
    copy.setDefaultFont(page->defaultFont());
    copy.setDefaultTextOption(page->defaultTextOption());
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(page));
    // The margin Qt gives a page it prints: 2 cm.
    QTextFrameFormat frame = copy.rootFrame()->frameFormat();
    frame.setMargin(2 / 2.54 * 96);
    copy.rootFrame()->setFrameFormat(frame);
    copy.setPageSize(QSizeF(printer->width() * 96.0 / qMax(1, printer->logicalDpiX()),
                            printer->height() * 96.0 / qMax(1, printer->logicalDpiY())));
    copy.print(printer);
}

QMimeData *VSafeTextBrowser::createMimeDataFromSelection() const
{
    // Qt's own adds an OpenDocument copy, whose writer reads the pictures of
    // the selection by their names from the disk.
    const QTextDocumentFragment selection = textCursor().selection();
    auto *data = new QMimeData;
    data->setHtml(selection.toHtml());
    data->setText(selection.toPlainText());
    return data;
}

// --- the viewer ---------------------------------------------------------------

CMyHtmlView::CMyHtmlView(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("CMyHtmlView"));
    m_record.SetHDoc(-1);
    auto *blank = new QWidget(this);
    blank->setAutoFillBackground(true);
    blank->setBackgroundRole(QPalette::Base);
    m_browser = new VSafeTextBrowser(this);
    m_picture = new VPictureView(this);
    m_pdf = new VPdfView(this);
    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("ShortcutLink"));
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_link->setOpenExternalLinks(false);
    m_link->setAutoFillBackground(true);
    m_link->setBackgroundRole(QPalette::Base);
    connect(m_link, &QLabel::linkActivated, this, [](const QString &link) {
        const QUrl url(link);
        if (VSafeTextBrowser::IsOpenableLink(url))
            QDesktopServices::openUrl(url);
    });
    insertWidget(kBlank, blank);
    insertWidget(kHtml, m_browser);
    insertWidget(kPicture, m_picture);
    insertWidget(kPdf, m_pdf);
    insertWidget(kLink, m_link);
    setCurrentIndex(kBlank);
}

CMyHtmlView::~CMyHtmlView() = default;

void CMyHtmlView::Install()
{
    VPreviewTypes::SetViewerFactory(kPreviewHtml, [](QWidget *parent) -> QWidget * { return new CMyHtmlView(parent); });
}

void CMyHtmlView::AttachToFrame(VMainFrameInterface *)
{
    if (m_subscribed)
        return;
    const VClientContext *context = VClientContext::Instance();
    if (!context)
        return;
    m_subscribed = true;
    const VMessageId messages[] = {RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT, RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT,
                                   RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT, RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT,
                                   RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT};
    for (const VMessageId id : messages)
        context->SendToMainWindow(MakeMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(id, this));
}

CMyHtmlView::Page CMyHtmlView::CurrentPage() const
{
    return Page(currentIndex());
}

VLResult CMyHtmlView::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto selected = ReadMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(id, wParam, lParam)) {
        // The first message reaches the viewer before the frame has attached
        // the pane's controls; the document messages follow from then on.
        AttachToFrame(nullptr);
        return ShowItem(selected->wParam, selected->lParam);
    }
    if (const auto before = ReadAnyMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT,
                                           &RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT>(id, wParam, lParam)) {
        OnBeforeOpenOrEndEdit(before->lParam, id == RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT);
        return 0;
    }
    if (const auto after = ReadAnyMessage<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT,
                                          &RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT,
                                          &RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT>(id, wParam, lParam)) {
        OnAfterDocumentOperation(after->lParam);
        return 0;
    }
    return 0;
}

void CMyHtmlView::ClearPage()
{
    m_record = VDocumentRecord();
    m_record.SetHDoc(-1);
    m_localPath.clear();
    NavigateBlank();
}

void CMyHtmlView::NavigateBlank()
{
    m_browser->clear();
    m_browser->SetPageFolder(QString());
    m_picture->Clear();
    m_pdf->Clear();
    m_link->clear();
    setCurrentIndex(kBlank);
}

int CMyHtmlView::ShowItem(int flags, const VDocumentRecord *record)
{
    if (!record) {
        ClearPage();
        if (!(flags & 0x1000))
            VFileViewerSteps::PostWrongFileType();
        return 0;
    }
    if (!VPreviewFileTypes::IsHtmlViewFile(record->GetExtension())
        || (VPreviewFileTypes::IsOfficeFileForHtmlView(record->GetExtension()) && !OfficeConverterSlot().Get())) {
        // Without a converter office files have nothing here to show them
        // in: the text viewer describes them instead.
        ClearPage();
        VFileViewerSteps::PostWrongFileType();
        return 0;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    const VDocumentRecord oldRecord = m_record;
    const QString oldPath = m_localPath;
    const bool wasShowing = CurrentPage() != kBlank;
    m_record = *record;
    QString path;
    if (!VFileViewerSteps::FetchFile(*record, flags, 1, VFileViewerSteps::kOnStatus, &path)) {
        ClearPage();
        return 0;
    }
    m_localPath = path;
    if (wasShowing && VPreviewFileTypes::IsSameDocumentFile(oldRecord, m_record, oldPath))
        return 1;
    NavigateBlank();
    // The file is opened once, inside its folder for a document's copy;
    // all that is shown comes from it and from that folder.
    VConfinedFolder folder;
    VReadResult why;
    QString refusal;
    std::unique_ptr<QFile> file = VFileViewerSteps::OpenDocumentFile(m_localPath, folder, &why, &refusal);
    if (!refusal.isEmpty()) {
        ClearPage();
        VFileViewerSteps::ReportRefusal(refusal);
        return 0;
    }
    if (!file) {
        // A FIFO or a device is nothing to show, whoever else has it open.
        RefuseFile(m_localPath, why);
        return why.outcome == VReadResult::NotRegular ? 0 : 1;
    }
    // The program the page gave the file up to has it open now, as it
    // should; reading it beside that program takes nothing from it.
    if (!m_backAfterOpening && IsFileHeldByOthers(m_localPath)) {
        const QString notice = QStringLiteral("\nФайл документа {b}%1{n} (%2) занят другим приложением.")
                                   .arg(EscapeMarkup(m_record.GetName()), EscapeMarkup(m_localPath));
        ClearPage();
        VFileViewerSteps::SendError(0x4000, notice);
        return 0;
    }
    if (VPreviewFileTypes::ExtensionOf(m_localPath).compare(QLatin1String(".url"), Qt::CaseInsensitive) == 0) {
        const VReadResult read = VFileReader::ReadOpenFile(*file, kShortcutFileLimit);
        if (!read.Ok()) {
            RefuseFile(m_localPath, read);
            return 1;
        }
        const QString target = ShortcutUrl(read.bytes);
        if (!target.isEmpty()) {
            ++m_loads;
            ShowShortcutTarget(QUrl(target));
        }
        return 1;
    }
    ++m_loads;
    ShowFile(m_localPath, std::move(file), std::move(folder));
    return 1;
}

QString CMyHtmlView::ShortcutUrl(const QByteArray &bytes)
{
    VIniFile ini;
    ini.Parse(VIniFile::DecodeLines(bytes));
    return ini.Value(QStringLiteral("InternetShortcut"), QStringLiteral("URL")).trimmed().left(260);
}

void CMyHtmlView::ShowShortcutTarget(const QUrl &target)
{
    // Only the address is shown, whatever it names: a shortcut from someone
    // else must not make the program open a file of the user's, nor one that
    // never ends.
    const QString text = target.toString().toHtmlEscaped();
    if (VSafeTextBrowser::IsOpenableLink(target))
        m_link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(text));
    else
        m_link->setText(text);
    setCurrentIndex(kLink);
}

void CMyHtmlView::RefuseFile(const QString &path, const VReadResult &why)
{
    // A copy: the path may be the viewer's own, which the blank page clears.
    const QString refused = path;
    qCInfo(lcDiagnostics).noquote() << "preview refused" << refused << why.outcome << why.error;
    ClearPage();
    VFileViewerSteps::ReportReadFailure(refused, why);
}

bool CMyHtmlView::ShowFile(const QString &path, std::unique_ptr<QFile> file, VConfinedFolder folder)
{
    const QString extension = VPreviewFileTypes::ExtensionOf(path);
    if (VPreviewFileTypes::IsOfficeFileForHtmlView(extension))
        return ShowOfficeFile(path, *file);
    if (VPreviewFileTypes::InBuiltInList(VPreviewFileTypes::PdfList(), extension)) {
        if (!m_pdf->Load(std::move(file)))
            return false;
        setCurrentIndex(kPdf);
        return true;
    }
    if (IsPictureExtension(extension)) {
        const QImage image = ReadPicture(file.get());
        if (image.isNull())
            return false;
        m_picture->SetImage(image);
        setCurrentIndex(kPicture);
        return true;
    }
    VReadResult page = VFileReader::ReadOpenFile(*file, kPageFileLimit);
    if (!page.Ok()) {
        RefuseFile(path, page);
        return false;
    }
    m_browser->SetPageFolder(QFileInfo(path).absolutePath(), std::move(folder));
    QString html = DecodeHtml(page.bytes);
    // Scripts never run here; their text is not shown either.
    static const QRegularExpression scripts(QStringLiteral("<script\\b.*?</script\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    html.remove(scripts);
    m_browser->setHtml(html);
    setCurrentIndex(kHtml);
    return true;
}

bool CMyHtmlView::ShowOfficeFile(const QString &path, QFile &file)
{
    const OfficeConverter converter = OfficeConverterSlot().Get();
    if (!converter)
        return false;
    if (!m_officePdfs)
        m_officePdfs = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessivo-preview-XXXXXX"));
    QString error;
    QString pdf;
    struct stat info;
    if (!m_officePdfs->isValid()) {
        error = m_officePdfs->errorString();
    } else if (::fstat(file.handle(), &info) != 0) {
        error = FormatSystemError(errno);
    } else {
        // One PDF per file of the document: selecting it again shows the
        // PDF made before, unless the file has changed since.
        const QString base = QStringLiteral("%1-%2").arg(m_record.GetHDoc()).arg(m_record.GetEdition());
        pdf = m_officePdfs->filePath(base + QStringLiteral(".pdf"));
        const QDateTime changed = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
        const QFileInfo made(pdf);
        if (made.isFile() && made.lastModified() >= changed && m_pdf->Load(pdf)) {
            setCurrentIndex(kPdf);
            return true;
        }
        QFile::remove(pdf);
        // The office suite opens files by their names: it is given a copy
        // of the opened file in the program's own folder, never the path
        // of the document's copy, whose folders may lead elsewhere by now.
        // Under its own name, which the suite may show.
        const QString copies = m_officePdfs->filePath(base);
        const QString source = copies + u'/' + QFileInfo(path).fileName();
        VSafeFile copy(source);
        const VWriteResult copied = QDir().mkpath(copies)
            ? VFileWriter::CopyFile(file.handle(), copy, VWriteDurability::Flushed)
            : VWriteResult{errno ? errno : EACCES};
        if (!copied)
            error = FormatSystemError(copied.error);
        else if (converter(source, pdf, &error) && m_pdf->Load(pdf)) {
            QFile::remove(source);
            setCurrentIndex(kPdf);
            return true;
        }
        QFile::remove(source);
        if (error.isEmpty())
            error = QStringLiteral("файл PDF не прочитан");
    }
    qCWarning(lcDiagnostics).noquote() << "preview of" << path << "failed:" << error;
    ClearPage();
    VFileViewerSteps::SendError(0, QStringLiteral("Документ {b}%1{n} не удалось показать в окне просмотра: %2")
                                       .arg(EscapeMarkup(m_record.GetName()), EscapeMarkup(error)));
    return false;
}

void CMyHtmlView::SetOfficeConverter(OfficeConverter converter)
{
    OfficeConverterSlot().Set(std::move(converter));
}

void CMyHtmlView::OnBeforeOpenOrEndEdit(const VDocumentRecord *record, bool opening)
{
    if (!record || !VPreviewFileTypes::IsSameDocument(*record, m_record))
        return;
    // A later release (the end of an edit) cancels the page's return.
    const int release = ++m_releases;
    NavigateBlank();
    QApplication::processEvents();
    if (!opening)
        return;
    // The page gives the file up while another program opens it; once the
    // opening is over (the program started or not) the document is shown
    // again, unless the pane has moved on meanwhile.
    const VDocumentRecord shown = m_record;
    VDocManipulator::AfterOpening([view = QPointer<CMyHtmlView>(this), shown, release] {
        if (!view || view->m_releases != release || view->CurrentPage() != kBlank
            || !VPreviewFileTypes::IsSameDocument(shown, view->m_record) || !view->isVisible())
            return;
        view->ClearPage();
        view->m_backAfterOpening = true;
        view->ShowItem(0, &shown);
        view->m_backAfterOpening = false;
    });
}

void CMyHtmlView::OnAfterDocumentOperation(const VDocumentRecord *record)
{
    if (!record || !VPreviewFileTypes::IsSameDocument(*record, m_record))
        return;
    if (m_record.GetHDoc() == -1 && m_localPath.isEmpty())
        return;
    const VDocumentRecord copy = *record;
    ClearPage();
    if (isVisible())
        ShowItem(0, &copy);
}

bool CMyHtmlView::focusNextPrevChild(bool next)
{
    VFileViewerSteps::PostTabPressed(this);
    return QStackedWidget::focusNextPrevChild(next);
}

bool CMyHtmlView::OnCmdMsg(int commandId)
{
    if (commandId != kCommandPrint || CurrentPage() == kBlank)
        return false;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(&printer);
    return true;
}

int CMyHtmlView::OnUpdateCmd(int commandId)
{
    if (commandId == kCommandPrint)
        return CurrentPage() != kBlank && CurrentPage() != kLink ? 1 : 0;
    return -1;
}

void CMyHtmlView::PrintTo(QPrinter *printer)
{
    switch (CurrentPage()) {
    case kHtml: m_browser->PrintPage(printer); break;
    case kPdf: m_pdf->PrintTo(printer); break;
    case kPicture: {
        QPainter painter(printer);
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        const QImage &image = m_picture->Image();
        const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(0, 0), image.width() > page.width() ? size : image.size()), image);
        break;
    }
    default: break;
    }
}
