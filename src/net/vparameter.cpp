/*
 * Turns typed parameters and lists of them into bytes and back. A list is packed whole into a
 * VByteBuffer and sent as one block; reading takes the block first and then unpacks it. Pack() and
 * UnpackItem() must keep the same field order, as the type read first decides how the value is
 * read.
 */
#include "vparameter.h"

#include "vbytebuffer.h"
#include "vio.h"

VParameter VParameter::FromValue4(uint32_t value, const QString &name)
{
    VParameter parameter;
    parameter.m_value4 = value;
    parameter.m_name = name;
    parameter.m_type = TypeValue4;
    return parameter;
}

// The list ignores a false result: such an item still travels as type and name, the form
// UnpackItem() reports as UnknownType.
bool VParameter::Pack(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_type);
    buffer.PutString(m_name);
    switch (m_type) {
    case TypeInt:
        buffer.PutInt32(m_intValue);
        return true;
    case TypeValue4:
        buffer.PutUInt32(m_value4);
        return true;
    case TypeString:
        buffer.PutString(m_stringValue);
        return true;
    case TypeValue16:
        for (int32_t value : m_value16)
            buffer.PutInt32(value);
        return true;
    }
    return false;
}

VParameter::UnpackResult VParameter::UnpackItem(VByteBuffer &buffer)
{
    // Reads straight into the members, so a failure can leave this object half changed. The list
    // avoids that by unpacking into new items.
    if (!buffer.GetInt32(m_type) || !buffer.GetStringChecked(m_name))
        return UnpackResult::Malformed;
    bool ok = true;
    switch (m_type) {
    case TypeInt:
        ok = buffer.GetInt32(m_intValue);
        break;
    case TypeValue4:
        ok = buffer.GetUInt32(m_value4);
        break;
    case TypeString:
        ok = buffer.GetStringChecked(m_stringValue);
        break;
    case TypeValue16:
        // The first short read turns ok false and stops the remaining reads.
        for (int32_t &value : m_value16)
            ok = ok && buffer.GetInt32(value);
        break;
    default:
        return UnpackResult::UnknownType;
    }
    return ok ? UnpackResult::Done : UnpackResult::Malformed;
}

bool VParameter::Unpack(VByteBuffer &buffer)
{
    return UnpackItem(buffer) == UnpackResult::Done;
}

bool VParameterList::Add(const VParameter &parameter)
{
    m_items.append(parameter);
    return true;
}

bool VParameterList::GetAt(int32_t i, VParameter &parameter, int32_t expectedType) const
{
    if (i < 0 || i >= m_items.size())
        return false;
    parameter = m_items.at(i);
    return parameter.GetType() == expectedType;
}

VParameter VParameterList::At(int32_t i) const
{
    // The default parameter has TypeNone, so its typed reads give 0 or an empty value.
    return i >= 0 && i < m_items.size() ? m_items.at(i) : VParameter();
}

bool VParameterList::RemoveAt(int32_t i)
{
    if (i < 0 || i >= m_items.size())
        return false;
    m_items.removeAt(i);
    return true;
}

void VParameterList::Pack(VByteBuffer &buffer) const
{
    buffer.PutString(m_name);
    buffer.PutInt32(static_cast<int32_t>(m_items.size()));
    for (const VParameter &item : m_items)
        item.Pack(buffer);
}

bool VParameterList::Unpack(VByteBuffer &buffer)
{
    QString name;
    int32_t count = 0;
    // Every item takes at least its type and its name's length.
    if (!buffer.GetStringChecked(name) || !buffer.GetInt32(count) || count < 0 || count > buffer.Remaining() / 8)
        return false;
    // The count was checked against the bytes left at 8 per item, so 40 bytes allow at most 5
    // items and a false count cannot force a huge allocation.
    QList<VParameter> items(count);
    for (VParameter &item : items) {
        // An item of a type we do not know ends after its name; the list
        // goes on with the next one.
        if (item.UnpackItem(buffer) == VParameter::UnpackResult::Malformed)
            return false;
    }
    // Replaced only after each item has been read, so a malformed blob leaves the list intact.
    m_name = std::move(name);
    m_items = std::move(items);
    return true;
}

int32_t VParameterList::Put(VIO &io) const
{
    VByteBuffer buffer;
    Pack(buffer);
    return io.PutBlock(buffer);
}

int32_t VParameterList::Get(VIO &io)
{
    VByteBuffer buffer;
    if (const int32_t code = io.GetBlock(buffer))
        return code;
    // Must come before Unpack(), which would reject an empty block for lacking a name and a count.
    if (buffer.Capacity() == 0)
        return 0;
    if (!Unpack(buffer))
        return io.SetError(QStringLiteral("VParameterList::Get(): "), VIOErrors::BadRecord);
    return 0;
}
