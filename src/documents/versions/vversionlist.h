#pragma once

#include "vlistcolumns.h"
#include "vdocumentrecord.h"
#include "vversiontree.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class VersionTreeInfoItem;

// Two versions of one document fetched for a comparison: the older (the
// lower number) and the newer, each with its file in the local cache.
struct VVersionComparison
{
    VDocumentRecord older;
    VDocumentRecord newer;
    QString olderPath;
    QString newerPath;
    // The sides' titles in the view; empty: "Версия N".
    QString olderTitle;
    QString newerTitle;
    // What identical files are said to be; empty: the two versions' numbers.
    QString identicalText;
};

// Reads the other version's record and fetches both files, after checking
// that they are two versions and that the cache has room for them; false
// after telling the user.
bool FetchVersionPair(int32_t hDoc, int32_t activeVersion, const VDocumentRecord &thisSide, int32_t otherVersion,
                      VVersionComparison &comparison);

// What the versions list does, apart from its window: the document's item,
// loading the versions into the tree, the version commands and the stored
// column layout. The window paints the tree, turns keys and clicks into
// these calls and is told through the hooks when to repaint or end its
// dialog.
class VVersionList
{
public:
    // The profile section and entry of the stored layout, one for every
    // document.
    static QString LayoutKey() { return QStringLiteral("VersionTreeInfoItem"); }

    VVersionList();
    ~VVersionList();

    VVersionTree &Tree() { return m_tree; }
    const VVersionTree &Tree() const { return m_tree; }

    void SetDocument(int32_t hDoc, int32_t activeVersion) { m_tree.SetDocument(hDoc, activeVersion); }
    // Bit 0x20 loads the versions at the end of Setup; bit 0x1000 ends the
    // owner when Setup fails.
    void SetFlags(int32_t flags) { m_flags = flags; }
    void SetMarkedVersion(int32_t version) { m_tree.SetMarkedVersion(version); }

    // Where the versions come from: the session's version list by default.
    using VersionSource = std::function<bool(int32_t hDoc, QList<VVersionRecord> &versions, VRequestStatus &status)>;
    void SetVersionSource(VersionSource source) { m_versionSource = std::move(source); }

    // Hooks of the window: end the owner dialog with Cancel; rows are about
    // to change / have changed (freeze and repaint).
    std::function<void()> endOwner;
    std::function<void()> beforeChange;
    std::function<void()> afterChange;
    // Reads the header's widths into the current view before it is saved.
    std::function<void(ListColumns &view)> readWidths;

    // A new document item (version 0), the stored columns and, with flag
    // 0x20, the versions. False when the document or its versions could
    // not be read (the user has been told).
    bool Setup();
    // Asks the server for the versions and builds the tree; false (the user
    // told, the owner ended) when they cannot be had, there are none, or two
    // versions name each other as parent.
    bool LoadVersions();
    void Reload();
    VersionTreeInfoItem *DocumentItem() const { return m_documentItem.get(); }

    // The commands; results as the dialog's buttons read them.
    // The record of the selected version, or null.
    VDocumentRecord *SelectedRecord();
    int SetActiveVersion();
    int SetActiveVersionLast();
    int DeleteSelected();
    int RemoveAllVersions();
    int SaveSelectedAs();
    int Refresh();

    // The two versions a comparison takes: the newer is this side. With
    // other -1 the two selected rows, else the selected row and other.
    // False (and nothing asked) when there is no such pair.
    struct ComparePair
    {
        VDocumentRecord *thisSide = nullptr;
        int32_t otherVersion = -1;
    };
    bool ChooseComparePair(int32_t other, ComparePair &pair);

    // Columns.
    const ListColumns &CurrentView() const { return m_view; }
    ListColumns FullSet() const;
    int LoadColumns();
    int SaveColumns();
    // The view becomes these columns, all shown; the rows are built again.
    void ApplyView(const ListColumns &view);

private:
    // Reads the document's record again and follows the server's active
    // version (the owner's header is told when it moved); 0 after telling
    // the user the record could not be read.
    int32_t ReadServerActive();
    // Reads the versions into the tree; the reason when they cannot be had.
    QString ReadVersions();

    int32_t m_flags = 31;
    VersionSource m_versionSource;
    VVersionTree m_tree;
    std::unique_ptr<VersionTreeInfoItem> m_documentItem;
    ListColumns m_view;
};
