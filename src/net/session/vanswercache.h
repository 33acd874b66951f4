#pragma once

#include "vrequeststatus.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class VDocumentRecord;
class VDocumentState;
class VFolderRecord;
class VURL;

// Where a document lives, as the lists show it.
struct VDocumentPlace
{
    QString documentName;
    int32_t hFolder = -1;
    QString folderName;
    bool operator==(const VDocumentPlace &) const = default;
};

// Answers of the server that lists ask for again and again, kept in small
// files of the profile's OffLine folder so that repeated lookups cost no
// request. Each stamped answer carries the wall-clock time it was fetched;
// a stale, missing or damaged one is fetched again and its file replaced.
// Document places are kept in memory and in Map.gdni, without a stamp.
//
// Files: "<user id in upper-case hex>.GUN" (user name), "<document number>.GSI"
// (document state), "<list name>.GVL" (value list), "Map.gdni" (places).
class VAnswerCache
{
public:
    // Milliseconds of the wall clock; tests inject their own.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kUserNameLifeMs = 3600000;
    static constexpr int64_t kDocumentStateLifeMs = 3000;
    static constexpr int64_t kValueListLifeMs = 3600000;
    static constexpr const char *kUnknownUserName = "???";
    static constexpr int32_t kNoSuchObject = 201;

    VAnswerCache();

    // The cache folder; empty switches the files off (every lookup asks).
    void SetFolder(const QString &folder);
    const QString &Folder() const { return m_folder; }
    void SetClock(Clock clock);

    template <typename T>
    using Fetch = std::function<bool(T &answer, VRequestStatus &status)>;

    // Each returns status.Succeeded(). A failed fetch leaves its status and
    // the cache file as they were; a user that does not exist (201) is
    // named "???" with a cleared status and nothing is written.
    bool UserName(int32_t userId, QString &name, VRequestStatus &status, const Fetch<QString> &fetch);
    bool DocumentState(const VURL &document, VDocumentState &state, VRequestStatus &status,
                       const Fetch<VDocumentState> &fetch);
    bool ValueList(const QString &listName, QStringList &values, VRequestStatus &status,
                   const Fetch<QStringList> &fetch);

    using DocumentFetch = std::function<bool(int32_t hDoc, VDocumentRecord &record, VRequestStatus &status)>;
    using FolderFetch = std::function<bool(int32_t hFolder, VFolderRecord &record, VRequestStatus &status)>;
    bool DocumentPlace(int32_t hDoc, VDocumentPlace &place, VRequestStatus &status, const DocumentFetch &document,
                       const FolderFetch &folder);
    // Writes the places (at the end of the session); nothing when none is known.
    void SavePlaces();
    // Deletes every file of the folder; the places in memory stay and are
    // written again at the end.
    void ClearFiles();

    // File names, for the caller's and the tests' sake; empty when the name
    // would not be a plain file name in the folder.
    QString UserNameFile(int32_t userId) const;
    QString DocumentStateFile(const VURL &document) const;
    QString ValueListFile(const QString &listName) const;
    QString PlacesFile() const;

private:
    // Reads the stamp and lets read() take the answer; false when the file
    // is missing, damaged or stale.
    bool ReadFresh(const QString &path, int64_t lifeMs, const std::function<void(class VIO &)> &read) const;
    void WriteStamped(const QString &path, const std::function<void(class VIO &)> &write) const;
    void LoadPlaces();

    QString m_folder;
    Clock m_clock;
    QHash<int32_t, VDocumentPlace> m_places;
    QList<int32_t> m_placeOrder;
    bool m_placesLoaded = false;
};
