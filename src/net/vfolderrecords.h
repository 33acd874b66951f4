#pragma once

#include "vrawrecord.h"
#include "vservertime.h"
#include "vurl.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class VByteBuffer;

// A folder as the server describes it: 275 raw bytes.
class VFolderRecord : public VRawRecord<VFolderRecord>
{
public:
    static constexpr int32_t kWireSize = 275;
    static constexpr int32_t kNameField = 255;

    VFolderRecord() = default;

    int32_t GetHFolder() const { return m_hFolder; }
    void SetHFolder(int32_t hFolder) { m_hFolder = hFolder; }
    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name.left(kNameField - 1); }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    // The server fills it with the number of sub-folders (links included);
    // the folder tree gives a node its expand button from it.
    int32_t GetValueAt263() const { return m_valueAt263; }
    int32_t GetSubFolderCount() const { return m_valueAt263; }
    void SetValueAt263(int32_t value) { m_valueAt263 = value; }
    // Non-zero when the folder holds documents: the list asks for them only then.
    int32_t GetHasDocuments() const { return m_hasDocuments; }
    void SetHasDocuments(int32_t value) { m_hasDocuments = value; }
    bool HoldsDocuments() const { return m_hasDocuments != 0; }
    // The server fills the word with the number of documents the caller sees.
    int32_t GetDocumentCount() const { return m_hasDocuments; }
    int32_t GetHParent() const { return m_hParent; }
    void SetHParent(int32_t hParent) { m_hParent = hParent; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VFolderRecord &) const = default;

private:
    int32_t m_hFolder = -1;
    QString m_name;
    int32_t m_flags = 0;
    int32_t m_valueAt263 = 0;
    int32_t m_hasDocuments = 0;
    int32_t m_hParent = -1;
};

// The sub-folders of a folder. Travels as a raw array (VIO::PutArray/GetArray
// take it as the list it is).
class VFolderRecordArray : public QList<VFolderRecord>
{
public:
    using QList<VFolderRecord>::QList;

    int32_t GetSize() const { return static_cast<int32_t>(size()); }
    // New elements are built with the record's defaults.
    void SetSize(int32_t count) { resize(qMax(count, 0)); }
    // Copies element index; false, copying nothing, when it is not below the count.
    bool GetAt(int32_t index, VFolderRecord &record) const;
};

// Properties of a document's file: 311 raw bytes. -1 in a number means
// unknown and is shown empty.
class VDocumentStatistics : public VRawRecord<VDocumentStatistics>
{
public:
    static constexpr int32_t kWireSize = 311;
    static constexpr int32_t kFormatField = 255;

    enum Count : int32_t {
        Pages,
        Paragraphs,
        Characters,
        Words,
        Lines,
        Slides,
        Notes,
        HiddenSlides,
        MultimediaClips,
        CountTotal
    };

    VDocumentStatistics() = default;

    // The list column title of a count ("Страниц" ...).
    static QString CountTitle(int32_t count);
    static QString FormatTitle() { return QStringLiteral("Формат презентации"); }
    static QString SizeTitle() { return QStringLiteral("Байтов"); }
    // The number as shown: empty for -1.
    static QString NumberText(int32_t value);

    int32_t GetCount(int32_t count) const;
    void SetCount(int32_t count, int32_t value);
    const QString &GetPresentationFormat() const { return m_format; }
    void SetPresentationFormat(const QString &format) { m_format = format.left(kFormatField - 1); }
    // Four numbers carried unchanged.
    const std::array<int32_t, 4> &GetCarried() const { return m_carried; }
    void SetCarried(const std::array<int32_t, 4> &values) { m_carried = values; }
    int32_t GetSizeInBytes() const { return m_size; }
    void SetSizeInBytes(int32_t size) { m_size = size; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VDocumentStatistics &) const = default;

private:
    std::array<int32_t, CountTotal> m_counts = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    QString m_format;
    std::array<int32_t, 4> m_carried = {-1, -1, -1, -1};
    int32_t m_size = -1;
};

// One version of a document: 263 raw bytes. Versions form a tree through
// the number each was made from.
class VVersionRecord : public VRawRecord<VVersionRecord>
{
public:
    static constexpr int32_t kWireSize = 263;
    static constexpr int32_t kTextField = 255;

    VVersionRecord() = default;

    // 0 for the first version.
    int32_t GetParentVersion() const { return m_parentVersion; }
    void SetParentVersion(int32_t version) { m_parentVersion = version; }
    int32_t GetVersion() const { return m_version; }
    void SetVersion(int32_t version) { m_version = version; }
    // Carried; we give it no meaning.
    const QString &GetText() const { return m_text; }
    void SetText(const QString &text) { m_text = text.left(kTextField - 1); }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VVersionRecord &) const = default;

private:
    int32_t m_parentVersion = 0;
    int32_t m_version = 0;
    QString m_text;
};

// A link between a compound document and one of its parts: 522 raw bytes.
class VCompoundLink : public VRawRecord<VCompoundLink>
{
public:
    static constexpr int32_t kWireSize = 522;
    static constexpr int32_t kPathField = 255;

    VCompoundLink() = default;

    int32_t GetHMaster() const { return m_hMaster; }
    void SetHMaster(int32_t hDoc) { m_hMaster = hDoc; }
    int32_t GetHPart() const { return m_hPart; }
    void SetHPart(int32_t hDoc) { m_hPart = hDoc; }
    // A link whose two handles are equal describes the master itself.
    bool IsMaster() const { return m_hMaster == m_hPart; }
    // The part's folder relative to the compound document's; empty for the master.
    const QString &GetRelativeFolder() const { return m_relativeFolder; }
    void SetRelativeFolder(const QString &folder) { m_relativeFolder = folder.left(kPathField - 1); }
    // Name and extension of the part's file.
    const QString &GetFileName() const { return m_fileName; }
    void SetFileName(const QString &name) { m_fileName = name.left(kPathField - 1); }
    int32_t GetValueAt518() const { return m_valueAt518; }
    void SetValueAt518(int32_t value) { m_valueAt518 = value; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VCompoundLink &) const = default;

private:
    int32_t m_hMaster = 0;
    int32_t m_hPart = 0;
    QString m_relativeFolder;
    QString m_fileName;
    int32_t m_valueAt518 = 0;
};

// The check-out of a document: 351 raw bytes, all zero when new.
class VTakeRecord : public VRawRecord<VTakeRecord>
{
public:
    static constexpr int32_t kWireSize = 351;
    static constexpr int32_t kIntentionsField = 255;

    VTakeRecord() = default;

    // Built with version 0.
    const VURL &GetDocument() const { return m_document; }
    void SetDocument(const VURL &document) { m_document = document; }
    const QString &GetIntentions() const { return m_intentions; }
    void SetIntentions(const QString &text) { m_intentions = text.left(kIntentionsField - 1); }
    const VServerTime &GetTakeTime() const { return m_takeTime; }
    void SetTakeTime(const VServerTime &time) { m_takeTime = time; }
    // All zero when the user gave none.
    const VServerTime &GetPlannedReturn() const { return m_plannedReturn; }
    void SetPlannedReturn(const VServerTime &time) { m_plannedReturn = time; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VTakeRecord &) const = default;

private:
    VURL m_document;
    QString m_intentions;
    VServerTime m_takeTime;
    VServerTime m_plannedReturn;
};
