#pragma once

#include "vrawrecord.h"
#include "vtaskid.h"

#include <QString>

#include <cstdint>

class VByteBuffer;
class VTaskInfo;

// A reference to one archive object as a short text of tagged numbers:
// D12-V3 is version 3 of document 12, P5-F7 folder 7 inside folder 5. The
// text lives in a 64-byte field (at most 63 characters, the rest zero) and
// always travels as those 64 bytes. The server understands the same texts.
//
// Tags: D document, V version, F folder, P parent folder, U user, G group,
// T assignment.
class VURL : public VRawRecord<VURL>
{
public:
    static constexpr int32_t kWireSize = 64;
    static constexpr int32_t kMaxLength = kWireSize - 1;

    VURL() = default;
    explicit VURL(const char *text) { Set(text); }
    explicit VURL(const QString &text) { Set(text); }

    // At most 63 characters are kept; a null text gives the empty reference.
    void Set(const char *text);
    void Set(const QString &text);
    void Clear();
    QString GetText() const;
    const char *Text() const { return m_text; }
    bool IsSet() const { return m_text[0] != 0; }

    // Builders: each replaces the whole text.
    // D<doc>, or D<doc>-V<version> when the version is not 0.
    VURL &MakeDocument(int32_t hDoc, int32_t version);
    // P<folder>-D<doc>, with -V<version> when the version is not 0.
    VURL &MakeDocumentInFolder(int32_t hFolder, int32_t hDoc, int32_t version);
    // P<parent>-F<folder>.
    VURL &MakeFolderInFolder(int32_t hParent, int32_t hFolder);
    // F<folder>.
    VURL &MakeFolder(int32_t hFolder);
    // U<user>; user 0 gives the empty reference.
    VURL &MakeUser(int32_t userId);
    // G<group>-U<user>.
    VURL &MakeGroupUser(int32_t groupId, int32_t userId);
    // T<task id>.
    VURL &MakeTask(const VTaskInfo &task);
    VURL &MakeTask(VTaskId id);

    // Readers: each finds the first occurrence of its letter anywhere in the
    // text and reads the decimal number after it (blanks skipped, optional
    // sign, digits up to the first other character).
    // Absent letter: false, output untouched.
    bool GetDocument(int32_t &hDoc) const;
    bool GetFolder(int32_t &hFolder) const;
    bool GetParent(int32_t &hParent) const;
    // Absent letter: 0 and true (the active version).
    bool GetVersion(int32_t &version) const;
    // Absent letter: 0 and false.
    bool GetUser(int32_t &userId) const;
    bool GetGroup(int32_t &groupId) const;
    bool GetTask(VTaskId &id) const;

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);

    // Exact, case-sensitive comparison of the texts (D12-V3 and V3-D12
    // differ although they name the same version).
    bool operator==(const VURL &other) const;

private:
    void Format(const char *format, ...);
    bool Find(char letter, int32_t &value) const;

    char m_text[kWireSize] = {};
};
