#include "vpageresources.h"
#include "vdiagnostics.h"

#include "vfilereader.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>
#include <QTextFormat>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;
// A page's pictures and style sheets together take what one picture shown
// alone may: a page naming a thousand pictures asks for no more than one.
constexpr qint64 kPageBudget = 512 * kMegabyte;
// Pages, and the pictures and style sheets beside them, are read up to this.
constexpr qint64 kPageFileLimit = 64 * kMegabyte;
// A picture this small is decoded at once, so that a page of small pictures
// is drawn whole the first time; a larger one is decoded in the background.
constexpr qint64 kDecodeAtOnceBytes = 4 * kMegabyte;

// The bytes of a "data:" address: the page carries them itself.
QByteArray DataUrlBytes(const QUrl &url)
{
    const QByteArray encoded = url.toEncoded();
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray header = encoded.mid(5, comma - 5).toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    return header.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

bool IsDataUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

// Decodes on any thread: the reader allocates no more than limitMb for the
// picture, whatever its header claimed.
QImage Decode(const QByteArray &bytes, QSize target, int limitMb)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(limitMb);
    if (target.isValid())
        reader.setScaledSize(target);
    return reader.read();
}

int LimitMb(qint64 bytes)
{
    return int(std::clamp<qint64>((bytes + kMegabyte - 1) / kMegabyte, 1, kPageBudget / kMegabyte));
}

// The size to decode a picture of its own size at, for a page that draws it
// at requested page pixels on a screen of ratio: never larger than the
// picture, and a side the page leaves out keeps its proportions.
QSize TargetSize(QSize own, QSizeF requested, qreal ratio)
{
    if (!own.isValid() || own.isEmpty())
        return own;
    double width = requested.width() > 0 ? requested.width() * ratio : 0;
    double height = requested.height() > 0 ? requested.height() * ratio : 0;
    if (width <= 0 && height <= 0)
        return own;
    if (width <= 0)
        width = height * own.width() / own.height();
    if (height <= 0)
        height = width * own.height() / own.width();
    const QSize target(int(std::clamp(std::ceil(width), 1.0, double(own.width()))),
                       int(std::clamp(std::ceil(height), 1.0, double(own.height()))));
    return target;
}

} // namespace

struct VPageResources::Job
{
    quint64 page = 0;
    QString key;
    QByteArray bytes;
    QSize target;
    // What decoding it may take at its peak; 0 when the header did not say.
    qint64 peakBytes = 0;
};

VPageResources::VPageResources(QObject *parent) : QObject(parent)
{
    // One picture at a time: the budget then bounds what decoding takes at
    // its peak, and the page's pictures arrive in its order.
    m_pool.setMaxThreadCount(1);
}

VPageResources::~VPageResources()
{
    m_queue.clear();
    m_pool.waitForDone();
}

qint64 VPageResources::BudgetBytes()
{
    return kPageBudget;
}

void VPageResources::StartPage(const QString &folder, VConfinedFolder opened)
{
    m_opened = std::move(opened);
    // A picture of the last page still being decoded keeps its share of the
    // budget until it is done: the memory is taken all the same.
    ++m_page;
    m_folder = folder;
    m_pictures.clear();
    m_pending.clear();
    m_refused.clear();
    m_headers.clear();
    m_resolved.clear();
    m_requestedOfName.clear();
    m_waitingNames.clear();
    m_styleSheets.clear();
    m_queue.clear();
    m_keptBytes = 0;
}

QString VPageResources::ResourcePath(const QUrl &name, QString *relative) const
{
    if (m_folder.isEmpty() || (!name.isRelative() && !name.isLocalFile()))
        return {};
    const QString given = name.isLocalFile() ? name.toLocalFile() : name.path();
    if (given.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QDir(m_folder).absoluteFilePath(given));
    const QString root = QDir::cleanPath(m_folder) + QLatin1Char('/');
    if (!path.startsWith(root)) {
        qCInfo(lcDiagnostics).noquote() << "page resource outside the page's folder left out:" << given.left(200);
        return {};
    }
    if (relative)
        *relative = path.mid(root.size());
    // Read through the folder opened once, which follows no link on the way.
    if (m_opened.IsOpen())
        return path;
    // A folder beside the page may be a link to anywhere: the name counts
    // by where it really leads.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString realRoot = QFileInfo(m_folder).canonicalFilePath() + QLatin1Char('/');
    if (real.isEmpty() || realRoot.size() < 2 || !real.startsWith(realRoot))
        return {};
    return path;
}

VPageResources::Source VPageResources::ReadSource(const QUrl &name, bool withBytes) const
{
    Source source;
    if (IsDataUrl(name)) {
        source.bytes = DataUrlBytes(name);
        if (source.bytes.size() > kPageFileLimit)
            return source;
        source.key = QStringLiteral("data:")
                     + QString::fromLatin1(QCryptographicHash::hash(source.bytes, QCryptographicHash::Sha1).toHex());
        source.ok = true;
        return source;
    }
    // Pictures and style sheets come only from regular files beside the
    // page, whatever query or fragment their names carry.
    QString relative;
    source.key = ResourcePath(name, &relative);
    if (source.key.isEmpty())
        return source;
    if (!withBytes) {
        source.ok = true;
        return source;
    }
    VReadResult read = m_opened.IsOpen() ? VFileReader::ReadRegularFileIn(m_opened, relative, kPageFileLimit)
                                         : VFileReader::ReadRegularFile(source.key, kPageFileLimit);
    if (!read.Ok()) {
        qCInfo(lcDiagnostics).noquote() << "page resource refused:" << source.key << read.outcome << read.error;
        return source;
    }
    source.bytes = std::move(read.bytes);
    source.ok = true;
    return source;
}

void VPageResources::Refuse(const QString &key, const char *why)
{
    if (!m_refused.contains(key))
        qCInfo(lcDiagnostics).noquote() << "page picture left out:" << key.left(200) << why;
    m_refused.insert(key);
}

VPageResources::Picture VPageResources::PictureFor(const QString &name, QSizeF requested)
{
    m_requestedOfName.insert(name, requested);
    return Lookup(name, requested, nullptr);
}

VPageResources::Picture VPageResources::Lookup(const QString &name, QSizeF requested, QString *pictureKey)
{
    // The layout asks for every picture each time it lays out or paints:
    // a name seen before at this size goes straight to its picture.
    const QSize asked(requested.width() > 0 ? qRound(requested.width()) : -1,
                      requested.height() > 0 ? qRound(requested.height()) : -1);
    QString key;
    for (const auto &[size, resolved] : m_resolved.value(name)) {
        if (size == asked) {
            key = resolved;
            break;
        }
    }
    if (key.isEmpty())
        key = Resolve(name, requested, asked);
    if (pictureKey)
        *pictureKey = key;
    Picture picture;
    if (key.isEmpty() || m_refused.contains(key))
        return picture;
    const qsizetype at = key.lastIndexOf(QLatin1Char('@'));
    picture.size = m_headers.value(key.left(at)).own;
    if (const auto found = m_pictures.constFind(key); found != m_pictures.constEnd()) {
        picture.image = *found;
        if (!picture.size.isValid())
            picture.size = picture.image.size();
    } else {
        picture.pending = m_pending.contains(key);
    }
    return picture;
}

QString VPageResources::Resolve(const QString &text, QSizeF requested, QSize asked)
{
    // The file's header is read once for the page; its bytes again only for
    // a size of it not decoded yet.
    const QUrl name(text);
    Source source = ReadSource(name, false);
    // A name that leads nowhere is not looked at again for this page.
    const auto unread = [&] {
        const QString key = QStringLiteral("unread:") + text.left(200);
        m_refused.insert(key);
        m_resolved[text].append({asked, key});
        return key;
    };
    if (!source.ok)
        return unread();
    auto header = m_headers.find(source.key);
    if (header == m_headers.end()) {
        if (source.bytes.isNull())
            source = ReadSource(name, true);
        if (!source.ok)
            return unread();
        QBuffer buffer(&source.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        Header read;
        read.readable = reader.canRead();
        read.own = reader.size();
        // Some readers answer a damaged file's format with whatever their
        // memory held: it is taken as a number, and only a known format
        // counts.
        const QImage::Format said = reader.imageFormat();
        int format = 0;
        std::memcpy(&format, &said, sizeof format);
        if (format > QImage::Format_Invalid && format < QImage::NImageFormats) {
            const int bits = QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
            read.bytesPerPixel = std::max(1, (bits + 7) / 8);
        }
        header = m_headers.insert(source.key, read);
    }
    const Header info = *header;
    const QSize target = TargetSize(info.own, requested, m_pixelRatio);
    const QString key = source.key + QLatin1Char('@')
                        + (target.isValid() ? QStringLiteral("%1x%2").arg(target.width()).arg(target.height())
                                            : QStringLiteral("own"));
    m_resolved[text].append({asked, key});
    if (m_pictures.contains(key) || m_pending.contains(key) || m_refused.contains(key))
        return key;
    if (!info.readable) {
        Refuse(key, "not a picture");
        return key;
    }
    if (source.bytes.isNull())
        source = ReadSource(name, true);
    if (!source.ok) {
        Refuse(key, "not read");
        return key;
    }
    // The reader decodes the whole picture before it scales it down, for
    // most kinds: that is what decoding takes at its peak.
    auto job = std::make_shared<Job>();
    job->page = m_page;
    job->key = key;
    job->bytes = std::move(source.bytes);
    job->target = target;
    job->peakBytes = info.own.isValid() ? qint64(info.own.width()) * info.own.height() * info.bytesPerPixel : 0;
    if (job->peakBytes > 0 && job->peakBytes <= kDecodeAtOnceBytes) {
        if (m_keptBytes + m_decodingBytes + job->peakBytes > kPageBudget) {
            Refuse(key, "over the page's budget");
            return key;
        }
        const QImage image = Decode(job->bytes, target, LimitMb(job->peakBytes));
        if (image.isNull()) {
            Refuse(key, "not decoded");
            return key;
        }
        m_pictures.insert(key, image);
        m_keptBytes += image.sizeInBytes();
        return key;
    }
    // Nothing else is queued when nothing is being decoded: this picture is
    // refused now, while the page is laid out, or decoded next.
    m_pending.insert(key);
    m_queue.push_back(std::move(job));
    StartNext();
    return key;
}

bool VPageResources::StartNext()
{
    bool refused = false;
    while (!m_decoding && !m_queue.empty()) {
        std::shared_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        const qint64 left = kPageBudget - m_keptBytes;
        // A header that gives no size lets the picture take what is left.
        const qint64 peak = job->peakBytes > 0 ? job->peakBytes : left;
        if (peak > left || left <= 0) {
            m_pending.remove(job->key);
            m_waitingNames.remove(job->key);
            Refuse(job->key, "over the page's budget");
            refused = true;
            continue;
        }
        m_decoding = true;
        m_decodingBytes = peak;
        const int limitMb = LimitMb(peak);
        m_pool.start([this, job, limitMb] {
            const QImage image = Decode(job->bytes, job->target, limitMb);
            QMetaObject::invokeMethod(
                this, [this, page = job->page, key = job->key, image] { TakeDecoded(page, key, image); },
                Qt::QueuedConnection);
        });
    }
    return refused;
}

void VPageResources::TakeDecoded(quint64 page, const QString &key, const QImage &image)
{
    m_decoding = false;
    m_decodingBytes = 0;
    if (page != m_page) {
        if (StartNext())
            emit PicturesArrived({});
        return;
    }
    m_pending.remove(key);
    if (image.isNull()) {
        Refuse(key, "not decoded");
    } else {
        m_pictures.insert(key, image);
        m_keptBytes += image.sizeInBytes();
    }
    const QList<QUrl> names = m_waitingNames.take(key);
    StartNext();
    emit PicturesArrived(names);
}

void VPageResources::FinishPictures()
{
    while (m_decoding || !m_queue.empty()) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

QVariant VPageResources::Resource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource) {
        // The size the page drew the name at, so that a name asked for by
        // the document and by the layout is one picture.
        QString key;
        const QString text = name.toString();
        const Picture picture = Lookup(text, m_requestedOfName.value(text), &key);
        if (picture.pending)
            m_waitingNames[key].append(name);
        return QVariant::fromValue(picture.image);
    }
    // Each name of a style sheet is parsed on its own, so each counts.
    Source source = ReadSource(name, false);
    if (!source.ok)
        return QByteArray();
    QByteArray bytes;
    if (const auto found = m_styleSheets.constFind(source.key); found != m_styleSheets.constEnd()) {
        bytes = *found;
    } else {
        if (source.bytes.isNull())
            source = ReadSource(name, true);
        if (!source.ok)
            return QByteArray();
        bytes = source.bytes;
        m_styleSheets.insert(source.key, bytes);
    }
    if (m_keptBytes + m_decodingBytes + bytes.size() > kPageBudget) {
        Refuse(source.key, "over the page's budget");
        return QByteArray();
    }
    m_keptBytes += bytes.size();
    return bytes;
}

// --- pictures of a page -------------------------------------------------------

VPagePictures::VPagePictures(VPageResources *resources, QObject *parent) : QObject(parent), m_resources(resources) {}

VPageResources::Picture VPagePictures::PictureFor(const QTextFormat &format) const
{
    const QTextImageFormat image = format.toImageFormat();
    if (!m_resources || image.name().isEmpty())
        return {};
    const QSizeF requested(image.hasProperty(QTextFormat::ImageWidth) ? image.width() : 0,
                           image.hasProperty(QTextFormat::ImageHeight) ? image.height() : 0);
    return m_resources->PictureFor(image.name(), requested);
}

QSizeF VPagePictures::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QTextImageFormat image = format.toImageFormat();
    const VPageResources::Picture picture = PictureFor(format);
    const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
    QSizeF size(hasWidth ? image.width() : 0, hasHeight ? image.height() : 0);
    if (picture.size.isValid()) {
        // A side the page leaves out keeps the picture's proportions.
        const QSizeF own = picture.size;
        if (!hasWidth && !hasHeight)
            size = own;
        else if (!hasWidth && own.height() > 0)
            size.setWidth(own.width() * size.height() / own.height());
        else if (!hasHeight && own.width() > 0)
            size.setHeight(own.height() * size.width() / own.width());
    }
    // Printed, the page keeps the proportions it has on the screen.
    if (QPaintDevice *device = document ? document->documentLayout()->paintDevice() : nullptr)
        size *= device->logicalDpiY() / 96.0;
    return size;
}

void VPagePictures::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                               const QTextFormat &format)
{
    const VPageResources::Picture picture = PictureFor(format);
    if (!picture.image.isNull())
        painter->drawImage(rect, picture.image);
}
