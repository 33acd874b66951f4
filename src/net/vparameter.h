#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class VByteBuffer;
class VIO;

// One named, typed value of the extended requests. Only the value of the
// parameter's own type means anything.
class VParameter
{
public:
    enum Type : int32_t { TypeNone = 0, TypeInt = 1, TypeValue4 = 2, TypeString = 3, TypeValue16 = 4 };
    using Value16 = std::array<int32_t, 4>;

    VParameter() = default;
    VParameter(int32_t value, const QString &name) : m_intValue(value), m_name(name), m_type(TypeInt) {}
    // A four-byte value of type 2 (an explicit tag keeps it apart from the int).
    static VParameter FromValue4(uint32_t value, const QString &name);
    VParameter(const QString &value, const QString &name) : m_stringValue(value), m_name(name), m_type(TypeString) {}
    VParameter(const Value16 &value, const QString &name) : m_value16(value), m_name(name), m_type(TypeValue16) {}

    int32_t GetType() const { return m_type; }
    const QString &GetName() const { return m_name; }
    // The typed reads: the value when the type matches, else 0 / none.
    int32_t GetInt() const { return m_type == TypeInt ? m_intValue : 0; }
    uint32_t GetValue4() const { return m_type == TypeValue4 ? m_value4 : 0; }
    QString GetString() const { return m_type == TypeString ? m_stringValue : QString(); }
    Value16 GetValue16() const { return m_type == TypeValue16 ? m_value16 : Value16{}; }

    // int32 type, the name as a string, then the value by type (int32, four
    // bytes, string, sixteen bytes). A type other than 1..4 is packed as type
    // and name only, and Pack returns false for it.
    bool Pack(VByteBuffer &buffer) const;
    // False for a type other than 1..4 (after its name) and for a short or
    // malformed form.
    bool Unpack(VByteBuffer &buffer);

    bool operator==(const VParameter &) const = default;

private:
    enum class UnpackResult { Done, UnknownType, Malformed };
    UnpackResult UnpackItem(VByteBuffer &buffer);
    friend class VParameterList;

    int32_t m_intValue = 0;
    uint32_t m_value4 = 0;
    QString m_stringValue;
    Value16 m_value16{};
    QString m_name;
    int32_t m_type = TypeNone;
};

// A named list of parameters: the argument and answer of the extended
// requests. Travels as int32 length + blob {name, int32 count, items}.
class VParameterList
{
public:
    VParameterList() = default;
    explicit VParameterList(const QString &name) : m_name(name) {}

    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    const QList<VParameter> &Items() const { return m_items; }

    bool Add(const VParameter &parameter);
    // Copies item i and answers whether its type is the expected one; beyond
    // the end false, the output untouched.
    bool GetAt(int32_t i, VParameter &parameter, int32_t expectedType) const;
    // Item i, or a default parameter beyond the end.
    VParameter At(int32_t i) const;
    bool RemoveAt(int32_t i);

    // The blob body: name, count, items.
    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);

    int32_t Put(VIO &io) const;
    // A length of 0 leaves the list as it was. A malformed blob fails with
    // BadRecord and leaves the list as it was.
    int32_t Get(VIO &io);

    bool operator==(const VParameterList &) const = default;

private:
    QString m_name;
    QList<VParameter> m_items;
};
