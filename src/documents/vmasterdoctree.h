#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class VServerSession;

// One document offered as the master of a compound document: its handle and
// its file path, directories separated by "\" and the file name last. The
// edition, where the caller knows it, finds the document's cached file (a
// program file shows its own icon).
struct VMasterDocEntry
{
    static constexpr int kPathField = 255;

    VMasterDocEntry() = default;
    VMasterDocEntry(int32_t document, const QString &filePath, int32_t documentEdition = 0)
        : hDoc(document), path(filePath.left(kPathField - 1)), edition(documentEdition)
    {
    }

    int32_t hDoc = 0;
    QString path;
    int32_t edition = 0;
};
// The entries in the caller's order.
using VMasterDocEntryArray = QList<VMasterDocEntry>;

// A node of the master tree: a directory (no document) or a document. The
// children of every node are kept sorted by text.
struct VMasterDocNode
{
    QString text;
    int32_t hDoc = 0;
    bool document = false;
    std::vector<VMasterDocNode> children;
    int32_t edition = 0;
};

// The documents of the entries arranged by their paths, the way the master
// tree shows them. A node is named by its path of child indexes from the top.
class VMasterDocTree
{
public:
    // Drops every node and inserts the entries in order; an entry with an
    // empty file name makes no node.
    void Fill(const VMasterDocEntryArray &entries);
    const std::vector<VMasterDocNode> &TopLevel() const { return m_top; }
    // The node at the index path, or null.
    const VMasterDocNode *NodeAt(const QList<int> &indexes) const;
    int EntryCount() const { return m_entryCount; }

private:
    std::vector<VMasterDocNode> m_top;
    int m_entryCount = 0;
};

// Makes the document at the index path the master of every document in its
// directory and below: 1 when the links were made, 0 after a message or a
// "No". busy, when given, is called with true before the links are tested and
// made and with false after.
int SetMasterDocument(VServerSession &session, const VMasterDocTree &tree, const QList<int> &selected,
                      const std::function<void(bool)> &busy = {});
