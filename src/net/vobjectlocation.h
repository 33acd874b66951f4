#pragma once

#include <QString>

#include <cstdint>

class VIO;

// Where a document lives: its name, its folder and the folder's name. The
// document-place cache keeps one per document handle.
class VNamedHandle
{
public:
    VNamedHandle() = default;
    VNamedHandle(const QString &name, int32_t hFolder, const QString &folderName)
        : m_name(name), m_hFolder(hFolder), m_folderName(folderName)
    {
    }

    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    int32_t GetHFolder() const { return m_hFolder; }
    void SetHFolder(int32_t hFolder) { m_hFolder = hFolder; }
    const QString &GetFolderName() const { return m_folderName; }
    void SetFolderName(const QString &name) { m_folderName = name; }

    // String name, int32 folder handle, string folder name.
    int32_t Put(VIO &io) const;
    // Unchanged on failure.
    int32_t Get(VIO &io);

    bool operator==(const VNamedHandle &) const = default;

private:
    QString m_name;
    int32_t m_hFolder = -1;
    QString m_folderName;
};

// The target of going to an object: a folder, a document, or both.
class VObjectLocation
{
public:
    enum What : int32_t { FolderGiven = 0x1, DocumentGiven = 0x2 };

    VObjectLocation() = default;
    VObjectLocation(int32_t what, int32_t hFolder, int32_t hDoc) : m_what(what), m_hFolder(hFolder), m_hDoc(hDoc) {}
    static VObjectLocation Folder(int32_t hFolder) { return VObjectLocation(FolderGiven, hFolder, 0); }
    static VObjectLocation Document(int32_t hDoc) { return VObjectLocation(DocumentGiven, -1, hDoc); }

    int32_t GetWhat() const { return m_what; }
    void SetWhat(int32_t what) { m_what = what; }
    bool HasFolder() const { return (m_what & FolderGiven) != 0; }
    bool HasDocument() const { return (m_what & DocumentGiven) != 0; }
    int32_t GetHFolder() const { return m_hFolder; }
    void SetHFolder(int32_t hFolder) { m_hFolder = hFolder; }
    int32_t GetHDoc() const { return m_hDoc; }
    void SetHDoc(int32_t hDoc) { m_hDoc = hDoc; }

    bool operator==(const VObjectLocation &) const = default;

private:
    int32_t m_what = 0;
    int32_t m_hFolder = -1;
    int32_t m_hDoc = 0;
};
