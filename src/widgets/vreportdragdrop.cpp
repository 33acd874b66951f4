/*
 * Packs and unpacks the byte blocks a drag carries and chooses the effect of a drop. On the
 * sending side VDragMimeData runs its callbacks when a target asks for a format and passes the
 * result to MakeObjectList or MakeDropFiles. On the receiving side ReadDrop tries the formats in a
 * fixed order, and the readers check the bounds of a block before they copy text out of it. Output
 * arguments are written only on success.
 */
#include "vreportdragdrop.h"

#include "vclipboard.h"
#include "vcp1251.h"

#include <QUrl>

#include <cstring>

namespace VDragDrop {
namespace {

// The header length is also the offset of the first path, and MakeDropFiles stores it in the first
// four bytes.
constexpr int kDropFilesHeader = 20;
constexpr int kPathRoom = 260;
constexpr int kFileGroupNameOffset = 76;
constexpr int kFileGroupNameSize = 260;

// Stores the low byte first whatever the machine's byte order, so 260 becomes 04 01 00 00. The
// caller must have four bytes free at the offset.
void PutInt32(QByteArray &block, int offset, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        block[offset + i] = char((v >> (8 * i)) & 0xFF);
}

bool GetInt32(const QByteArray &block, qsizetype offset, int32_t *value)
{
    if (offset < 0 || offset + 4 > block.size())
        return false;
    uint32_t v = 0;
    // Going through unsigned char matters: a signed byte of 0x80 or more would spread its sign
    // over the higher bits.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(block.at(offset + i))) << (8 * i);
    *value = static_cast<int32_t>(v);
    return true;
}

QString Mime(const char *name)
{
    return ClipboardFormatMimeType(RegisterClipboardFormat(QString::fromLatin1(name)));
}

} // namespace

QString ObjectListMimeType()
{
    return Mime("V_UniformResourceLocator");
}

QString DropFilesMimeType()
{
    return Mime("CF_HDROP");
}

QString LinkMimeType()
{
    return Mime("UniformResourceLocator");
}

QString FileGroupMimeType()
{
    return Mime("FileGroupDescriptor");
}

QByteArray MakeDropFiles(const QStringList &paths)
{
    QList<QByteArray> encoded;
    // The extra byte is the closing NUL that ends the whole list.
    qsizetype needed = kDropFilesHeader + 1;
    for (const QString &path : paths) {
        encoded.append(VCp1251::FromUnicode(path));
        needed += encoded.last().size() + 1;
    }
    // One 10-byte path needs 32 bytes but gets 21 + 260 = 281; one 300-byte path needs 322 and
    // gets exactly that.
    const qsizetype size = qMax<qsizetype>(kDropFilesHeader + 1 + qsizetype(kPathRoom) * paths.size(), needed);
    QByteArray block(size, '\0');
    // Bytes 16 to 19 stay zero, which ReadDropFiles takes as the sign of single-byte text.
    PutInt32(block, 0, kDropFilesHeader);
    qsizetype offset = kDropFilesHeader;
    for (const QByteArray &path : encoded) {
        std::memcpy(block.data() + offset, path.constData(), size_t(path.size()));
        // The skipped byte is already zero from the fill, so it serves as the path's terminator.
        offset += path.size() + 1;
    }
    return block;
}

QByteArray MakeObjectList(const QStringList &references)
{
    QByteArray block(4, '\0');
    PutInt32(block, 0, int32_t(references.size()));
    for (const QString &reference : references) {
        block += VCp1251::FromUnicode(reference);
        block += '\0';
    }
    return block;
}

bool ReadObjectList(const QByteArray &block, QStringList *references)
{
    int32_t count = 0;
    // Each entry takes at least its NUL, so a count above the bytes left is impossible: a 10-byte
    // block holds 6 entries at most. This also bounds the loop before it starts.
    if (!GetInt32(block, 0, &count) || count < 0 || count > block.size() - 4)
        return false;
    QStringList out;
    qsizetype offset = 4;
    for (int32_t i = 0; i < count; ++i) {
        const qsizetype end = block.indexOf('\0', offset);
        if (end < 0)
            return false;
        out.append(VCp1251::ToUnicode(block.constData() + offset, end - offset));
        offset = end + 1;
    }
    // The caller's list is touched only after the whole block has been read, so a damaged one
    // leaves it unchanged.
    if (references)
        *references = out;
    return true;
}

bool ReadDropFiles(const QByteArray &block, QStringList *paths)
{
    int32_t first = 0;
    int32_t wide = 0;
    if (!GetInt32(block, 0, &first) || !GetInt32(block, 16, &wide))
        return false;
    // The paths may start later than byte 20 but not inside the header, and at least one byte must
    // follow.
    if (first < kDropFilesHeader || first >= block.size())
        return false;
    QStringList out;
    qsizetype offset = first;
    if (wide == 0) {
        for (;;) {
            const qsizetype end = block.indexOf('\0', offset);
            if (end < 0)
                return false; // the list must end inside the block
            // An empty string marks the end of the list; bytes after it are ignored.
            if (end == offset)
                break;
            out.append(VCp1251::ToUnicode(block.constData() + offset, end - offset));
            offset = end + 1;
        }
    } else {
        for (;;) {
            qsizetype end = offset;
            // Wide text is scanned two bytes at a time, because a pair such as 41 00 contains a
            // zero byte without being a terminator.
            while (end + 1 < block.size() && (block.at(end) != 0 || block.at(end + 1) != 0))
                end += 2;
            if (end + 1 >= block.size())
                return false;
            if (end == offset)
                break;
            out.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(block.constData() + offset),
                                          (end - offset) / 2));
            offset = end + 2;
        }
    }
    if (paths)
        *paths = out;
    return true;
}

bool ReadFileGroupName(const QByteArray &block, QString *name)
{
    int32_t count = 0;
    if (!GetInt32(block, 0, &count) || count != 1)
        return false;
    if (block.size() < kFileGroupNameOffset + 1)
        return false;
    // A short block limits the field further: 100 bytes leave 24 for the name.
    const qsizetype limit = qMin<qsizetype>(block.size() - kFileGroupNameOffset, kFileGroupNameSize);
    const QByteArray field = block.mid(kFileGroupNameOffset, limit);
    // A name that fills the field has no NUL and is taken whole.
    const qsizetype end = field.indexOf('\0');
    if (name)
        *name = VCp1251::ToUnicode(end < 0 ? field : field.left(end));
    return true;
}

bool ReadLinkText(const QByteArray &block, QString *link)
{
    if (block.isEmpty())
        return false;
    const qsizetype end = block.indexOf('\0');
    if (link)
        *link = VCp1251::ToUnicode(end < 0 ? block : block.left(end));
    return true;
}

bool HasObjectList(const QMimeData *data)
{
    return data && data->hasFormat(ObjectListMimeType());
}

Qt::DropAction ChooseDropEffect(bool ownData, Qt::KeyboardModifiers modifiers)
{
    if (!ownData)
        return Qt::CopyAction;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (ctrl && !alt)
        return Qt::CopyAction;
    if (alt && !ctrl)
        return Qt::LinkAction;
    return Qt::MoveAction;
}

// Copy and move stand in for each other and then fall back to link, but link has no substitute.
// With copy and move allowed, a wanted link therefore gives IgnoreAction.
Qt::DropAction MatchAllowedEffect(Qt::DropAction effect, Qt::DropActions allowed)
{
    if (allowed & effect)
        return effect;
    switch (effect) {
    case Qt::CopyAction:
        return (allowed & Qt::MoveAction) ? Qt::MoveAction : (allowed & Qt::LinkAction) ? Qt::LinkAction : Qt::IgnoreAction;
    case Qt::MoveAction:
        return (allowed & Qt::CopyAction) ? Qt::CopyAction : (allowed & Qt::LinkAction) ? Qt::LinkAction : Qt::IgnoreAction;
    default: return Qt::IgnoreAction;
    }
}

// The first format present decides: a damaged object list or file list fails the drop instead of
// trying the next format. The kind and items pointers must not be null.
bool ReadDrop(const QMimeData *data, int *kind, QStringList *items)
{
    if (!data)
        return false;
    QStringList list;
    if (data->hasFormat(ObjectListMimeType())) {
        if (!ReadObjectList(data->data(ObjectListMimeType()), &list))
            return false;
        *kind = KindObjects;
        *items = list;
        return true;
    }
    if (data->hasFormat(DropFilesMimeType())) {
        if (!ReadDropFiles(data->data(DropFilesMimeType()), &list))
            return false;
        *kind = KindFiles;
        *items = list;
        return true;
    }
    // The desktop's programs drag files and links as a URI list.
    QString link;
    bool haveLink = data->hasFormat(LinkMimeType()) && ReadLinkText(data->data(LinkMimeType()), &link);
    if (!haveLink && data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // One URL that is not a local file turns the drop into a link made of the first URL alone.
        bool allLocal = !urls.isEmpty();
        for (const QUrl &url : urls)
            allLocal = allLocal && url.isLocalFile();
        if (allLocal) {
            for (const QUrl &url : urls)
                list.append(url.toLocalFile());
            *kind = KindFiles;
            *items = list;
            return true;
        }
        link = urls.first().toString();
        haveLink = !link.isEmpty();
    }
    if (!haveLink)
        return false;
    QString name;
    // The name goes in before the link, so the link is the last item whether or not there is a
    // name.
    if (data->hasFormat(FileGroupMimeType()) && ReadFileGroupName(data->data(FileGroupMimeType()), &name))
        list.append(name);
    list.append(link);
    *kind = KindLink;
    *items = list;
    return true;
}

} // namespace VDragDrop

VDragMimeData::VDragMimeData(std::function<QStringList(bool *complete)> paths,
                             std::function<QStringList()> references)
    : m_paths(std::move(paths))
    , m_references(std::move(references))
{
}

// The file formats are listed before the callback has run, so a target may see them here and still
// get no data.
QStringList VDragMimeData::formats() const
{
    return {VDragDrop::ObjectListMimeType(), VDragDrop::DropFilesMimeType(), QStringLiteral("text/uri-list")};
}

bool VDragMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant VDragMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    Q_UNUSED(type)
    if (mimeType == VDragDrop::ObjectListMimeType())
        return VDragDrop::MakeObjectList(m_references ? m_references() : QStringList());
    // Starting from false means that a missing path callback also yields no file list.
    bool complete = false;
    const QStringList paths = m_paths ? m_paths(&complete) : QStringList();
    if (!complete)
        return QVariant(); // an item without a local file: no file list at all
    if (mimeType == VDragDrop::DropFilesMimeType())
        return VDragDrop::MakeDropFiles(paths);
    if (mimeType == QLatin1String("text/uri-list")) {
        QList<QVariant> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        return urls;
    }
    return QVariant();
}
