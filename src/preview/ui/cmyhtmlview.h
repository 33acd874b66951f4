#pragma once

#include "vdocumentrecord.h"
#include "vpageresources.h"
#include "vpanes.h"
#include "vwindowmessages.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <memory>

class QFile;
class QLabel;
class QMimeData;
class QPrinter;
class QTemporaryDir;
class VPdfView;
struct VReadResult;

// The picture page of the HTML viewer: the picture fitted into the pane (the
// client area less 20 across and 35 down) when it is larger, or at its own
// size; a click switches between the two.
class VPictureView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit VPictureView(QWidget *parent = nullptr);

    // The picture's size in the fitted page for a client area.
    static QSize FittedSize(QSize picture, QSize client);

    void SetImage(const QImage &image);
    void Clear();
    const QImage &Image() const { return m_image; }
    bool IsFullSize() const { return m_fullSize; }
    void SetFullSize(bool fullSize);
    // The rectangle the picture is drawn into, in viewport coordinates.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void UpdateScrollSizes();

    QImage m_image;
    bool m_fullSize = false;
};

// HTML pages for the preview: no scripts (the text browser has none), no
// network, and resources only from the page's own folder: regular files
// read up to a bound, and pictures written into the page itself, within the
// page's budget (VPageResources). A link opens outside only on a click, and
// only for http and https.
class VSafeTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit VSafeTextBrowser(QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    // A new page beside folder (opened: that folder opened once, see
    // VPageResources::StartPage): the last page's pictures go.
    void SetPageFolder(const QString &folder, VConfinedFolder opened = {});
    // Whether a link may be opened outside the program.
    static bool IsOpenableLink(const QUrl &url);
    VPageResources *PageResources() const { return m_resources; }
    // Prints the page with its pictures as the pane shows them.
    void PrintPage(QPrinter *printer) const;

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    // Pictures decoded in the background take their places.
    void OnPicturesArrived(const QList<QUrl> &names);

    VPageResources *m_resources = nullptr;
    // Names given their pictures after the text document asked for them.
    QList<QUrl> m_addedNames;
};

// Viewer kind 1 of the preview pane: HTML pages, pictures (GIF, JPEG and
// whatever further picture types the user's list names), PDF files, and the
// targets of Internet shortcut files shown as a link.
class CMyHtmlView : public QStackedWidget, public VMessageTarget, public VPaneControl
{
    Q_OBJECT
public:
    enum Page { kBlank, kHtml, kPicture, kPdf, kLink };

    explicit CMyHtmlView(QWidget *parent = nullptr);
    ~CMyHtmlView() override;

    static void Install();
    // Word and Excel files are shown as a PDF made by a converter (the office
    // suite, registered at start-up): source file to PDF path; false with
    // the reason. Without one they are left to the text viewer's description.
    using OfficeConverter = std::function<bool(const QString &source, const QString &pdf, QString *error)>;
    static void SetOfficeConverter(OfficeConverter converter);

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    void AttachToFrame(VMainFrameInterface *frame) override;
    bool OnCmdMsg(int commandId) override;
    int OnUpdateCmd(int commandId) override;

    int ShowItem(int flags, const VDocumentRecord *record);
    void ClearPage();
    void NavigateBlank();
    // The "URL" value of an Internet shortcut file's bytes; empty when it
    // has none.
    static QString ShortcutUrl(const QByteArray &bytes);

    Page CurrentPage() const;
    const QString &LocalPath() const { return m_localPath; }
    const VDocumentRecord &ShownRecord() const { return m_record; }
    VSafeTextBrowser *Browser() const { return m_browser; }
    VPictureView *Picture() const { return m_picture; }
    VPdfView *Pdf() const { return m_pdf; }
    QLabel *Link() const { return m_link; }
    // How many times a file was loaded into a page (the same file shown
    // again is not reloaded).
    int LoadCount() const { return m_loads; }

    void PrintTo(QPrinter *printer);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    // The document's file, opened (inside folder when it is a document's
    // copy there): the page, picture or PDF it holds. Every byte shown comes
    // from file, and the files beside a page through folder.
    bool ShowFile(const QString &path, std::unique_ptr<QFile> file, VConfinedFolder folder);
    // A shortcut's target is only ever shown as its address: a link for
    // http and https, opened outside on a click, else its text.
    void ShowShortcutTarget(const QUrl &target);
    // The file is not shown: the page goes blank and the pane says why.
    void RefuseFile(const QString &path, const VReadResult &why);
    // The PDF of a Word or Excel file, made once for each file of a document
    // from a copy of the opened file.
    bool ShowOfficeFile(const QString &path, QFile &file);
    void OnBeforeOpenOrEndEdit(const VDocumentRecord *record, bool opening);
    void OnAfterDocumentOperation(const VDocumentRecord *record);

    QString m_localPath;
    VDocumentRecord m_record;
    VSafeTextBrowser *m_browser = nullptr;
    VPictureView *m_picture = nullptr;
    VPdfView *m_pdf = nullptr;
    QLabel *m_link = nullptr;
    bool m_subscribed = false;
    int m_loads = 0;
    // Set while the page given up for an opening is shown again.
    bool m_backAfterOpening = false;
    // The times the page gave its file up for an operation.
    int m_releases = 0;
    std::unique_ptr<QTemporaryDir> m_officePdfs;
};
