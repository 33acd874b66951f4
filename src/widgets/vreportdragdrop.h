#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QStringList>

#include <functional>

// What the program's lists and trees offer when a drag starts in them and
// what they take when something is dropped on them.
//
// Two blocks travel with a drag: the object-reference list (a 32-bit count,
// then the references as Windows-1251 text, each ending in a NUL) and the
// file list (the shell's 20-byte file-list header, then the paths each ending
// in a NUL, and one more NUL). Both go as MIME types of their own; the files
// also as a URI list for the desktop's programs.
namespace VDragDrop {

// Drop kinds handed to the owner.
inline constexpr int KindFiles = 0;
inline constexpr int KindObjects = 1;
inline constexpr int KindLink = 2;

QString ObjectListMimeType();  // "V_UniformResourceLocator"
QString DropFilesMimeType();   // the shell's file list
QString LinkMimeType();        // "UniformResourceLocator": one NUL-terminated address
QString FileGroupMimeType();   // "FileGroupDescriptor": the link's file name

// The file-list block: room for 260 bytes a path (21 + 260 × N), or more when
// longer paths need it; unused bytes are zero.
QByteArray MakeDropFiles(const QStringList &paths);
// The object-reference block, exactly 4 + Σ(length + 1) bytes.
QByteArray MakeObjectList(const QStringList &references);

// Readers of blocks from any program: every length is checked against the
// block before a byte is read; false for a damaged block.
bool ReadObjectList(const QByteArray &block, QStringList *references);
bool ReadDropFiles(const QByteArray &block, QStringList *paths);
// The first descriptor's file name, only when the descriptor holds exactly one.
bool ReadFileGroupName(const QByteArray &block, QString *name);
bool ReadLinkText(const QByteArray &block, QString *link);

bool HasObjectList(const QMimeData *data);

// The effect a drop would have: copy for foreign data; for our own, Ctrl
// copies, Alt links, no key or both move.
Qt::DropAction ChooseDropEffect(bool ownData, Qt::KeyboardModifiers modifiers);
// The effect matched against the ones the source allows.
Qt::DropAction MatchAllowedEffect(Qt::DropAction effect, Qt::DropActions allowed);

// Turns dropped data into a kind and a list: our own references first, then
// files, then a link ({file name, link} or {link}). False when the data
// offers nothing we take.
bool ReadDrop(const QMimeData *data, int *kind, QStringList *items);

} // namespace VDragDrop

// The data of a drag, rendered only when a drop target asks for it. The
// file list is refused whole when any item has no local file; the
// references end at the first item without one.
class VDragMimeData : public QMimeData
{
    Q_OBJECT
public:
    VDragMimeData(std::function<QStringList(bool *complete)> paths, std::function<QStringList()> references);

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::function<QStringList(bool *complete)> m_paths;
    std::function<QStringList()> m_references;
};
