#pragma once

#include "vconfinedfolder.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTextObjectInterface>
#include <QThreadPool>
#include <QUrl>

#include <deque>
#include <memory>

class QTextDocument;

// The pictures and style sheets of the page an HTML view shows. They come
// only from regular files beside the page or from the page itself ("data:"),
// and a co-worker's page must not hold the window or take the machine's
// memory with them: each file is decoded once for the page whatever its
// query says, at the size the page draws it, and the decoded pictures of a
// page together stay within a budget, checked from each picture's header
// before it is decoded. A picture over the budget is left out of the page.
// Large pictures are decoded one after the other away from the window's
// thread and arrive through PicturesArrived.
class VPageResources : public QObject
{
    Q_OBJECT
public:
    // What the page has for a picture's name.
    struct Picture
    {
        // Null while it is decoded, or when it is refused.
        QImage image;
        // The size it is drawn at on the screen, known from the header
        // while it is decoded; invalid when refused.
        QSize size;
        bool pending = false;
    };

    explicit VPageResources(QObject *parent = nullptr);
    ~VPageResources() override;

    // A new page beside folder (empty: no files at all): the last page's
    // pictures go, and the budget starts afresh. With opened (that folder,
    // opened once beneath its root: a document's copy) every file comes
    // through it alone, no link followed on the way: a folder swapped for a
    // link since cannot hand the page the user's own files.
    void StartPage(const QString &folder, VConfinedFolder opened = {});
    const QString &Folder() const { return m_folder; }
    // Pictures are decoded for a screen of this many pixels per page pixel.
    void SetDevicePixelRatio(qreal ratio) { m_pixelRatio = ratio > 0 ? ratio : 1; }

    // The file a resource name stands for when it lies inside the page's
    // folder; empty otherwise. With relative, the path below the folder.
    QString ResourcePath(const QUrl &name, QString *relative = nullptr) const;

    // The picture for a name as the page writes it, decoded to fit requested
    // (the page's size for it, in page pixels; invalid: its own size).
    Picture PictureFor(const QString &name, QSizeF requested = {});
    // What the text document asks for a name (QTextDocument::loadResource):
    // a picture at the size the page drew it, or a style sheet's bytes. A
    // refused one is an empty value of its kind.
    QVariant Resource(int type, const QUrl &name);

    // Waits for the pictures still being decoded and takes them in.
    void FinishPictures();

    // The bytes the page's decoded pictures and style sheets hold, and the
    // pictures being decoded may take.
    qint64 SpentBytes() const { return m_keptBytes + m_decodingBytes; }
    static qint64 BudgetBytes();
    // How many pictures the page holds, waits for, and left out.
    int PictureCount() const { return int(m_pictures.size()); }
    int PendingCount() const { return int(m_queue.size()) + (m_decoding ? 1 : 0); }
    int RefusedCount() const { return int(m_refused.size()); }

signals:
    // Pictures decoded in the background are in: the page lays itself out
    // again. names are those the text document was given nothing for.
    void PicturesArrived(const QList<QUrl> &names);

private:
    struct Job;
    struct Source
    {
        // The file's path, or the digest of the page's own bytes.
        QString key;
        QByteArray bytes;
        bool ok = false;
    };
    struct Header
    {
        bool readable = false;
        QSize own;
        int bytesPerPixel = 4;
    };
    Source ReadSource(const QUrl &name, bool withBytes) const;
    Picture Lookup(const QString &name, QSizeF requested, QString *pictureKey);
    // The key of the picture for a name at a size, decoding it, queueing
    // it or refusing it the first time.
    QString Resolve(const QString &name, QSizeF requested, QSize asked);
    void Refuse(const QString &key, const char *why);
    // Starts the next queued picture; true when it refused some.
    bool StartNext();
    void TakeDecoded(quint64 page, const QString &key, const QImage &image);

    QString m_folder;
    VConfinedFolder m_opened;
    qreal m_pixelRatio = 1;
    quint64 m_page = 0;
    // Decoded pictures by file and size ("path@WxH"), those queued or being
    // decoded, and those left out.
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_pending;
    QSet<QString> m_refused;
    QHash<QString, Header> m_headers;
    // The picture each name stands for at each size the page asked. Names
    // are kept as the page writes them: a picture written into the page is
    // a name of hundreds of kilobytes, which the layout asks for again and
    // again, and to make an address of it each time holds the window.
    QHash<QString, QList<QPair<QSize, QString>>> m_resolved;
    QHash<QString, QSizeF> m_requestedOfName;
    // Names the text document holds an empty placeholder for.
    QHash<QString, QList<QUrl>> m_waitingNames;
    // Style sheets by file.
    QHash<QString, QByteArray> m_styleSheets;
    qint64 m_keptBytes = 0;
    qint64 m_decodingBytes = 0;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_decoding = false;
    QThreadPool m_pool;
};

// The pictures of a page, drawn only from what the page's resources give
// for them. Qt's own handler reads a picture by its name from the disk when
// the page gave none, which would open any file a page names.
class VPagePictures : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    VPagePictures(VPageResources *resources, QObject *parent);
    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    VPageResources::Picture PictureFor(const QTextFormat &format) const;

    VPageResources *m_resources;
};
