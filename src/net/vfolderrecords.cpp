/*
 * Turns fixed-size records for folders, document statistics, versions, compound links and
 * check-outs into raw bytes and back. Each Write appends the fields in wire order and the matching
 * Read takes them in that same order, so a change to one needs the same change in the other and in
 * kWireSize. Each Read first asks for a whole record in the buffer, so a short one returns false
 * with the record untouched. Texts take up their whole field and come back through ReadText.
 */
#include "vfolderrecords.h"

#include "vbytebuffer.h"

namespace {

// A text read from a full field is one character longer than we write;
// records hold what they can send back.
bool ReadText(VByteBuffer &buffer, QString &text, int32_t field)
{
    if (!buffer.GetFixedText(text, field))
        return false;
    // A 255-byte field with no terminator would give 255 characters; cutting to 254 matches the
    // limit the setters apply.
    text.truncate(field - 1);
    return true;
}

} // namespace

// --- VFolderRecord ---------------------------------------------------------

void VFolderRecord::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_hFolder);
    buffer.PutFixedText(m_name, kNameField);
    buffer.PutInt32(m_flags);
    // This value starts at 4 + 255 + 4 = 263, and the three words from here on end the record at
    // 275.
    buffer.PutInt32(m_valueAt263);
    buffer.PutInt32(m_hasDocuments);
    buffer.PutInt32(m_hParent);
}

bool VFolderRecord::Read(VByteBuffer &buffer)
{
    return buffer.Remaining() >= kWireSize && buffer.GetInt32(m_hFolder) && ReadText(buffer, m_name, kNameField)
        && buffer.GetInt32(m_flags) && buffer.GetInt32(m_valueAt263) && buffer.GetInt32(m_hasDocuments)
        && buffer.GetInt32(m_hParent);
}

bool VFolderRecordArray::GetAt(int32_t index, VFolderRecord &record) const
{
    // With three elements, indexes 0 to 2 pass; the test has to come before at(), which does not
    // accept others.
    if (index < 0 || index >= size())
        return false;
    record = at(index);
    return true;
}

// --- VDocumentStatistics ---------------------------------------------------

QString VDocumentStatistics::CountTitle(int32_t count)
{
    // The argument is a plain int32_t, so CountTotal and numbers outside the enum match no case
    // and get the null string below.
    switch (count) {
    case Pages: return QStringLiteral("Страниц");
    case Paragraphs: return QStringLiteral("Параграфов");
    case Characters: return QStringLiteral("Символов");
    case Words: return QStringLiteral("Слов");
    case Lines: return QStringLiteral("Строк");
    case Slides: return QStringLiteral("Слайдов");
    case Notes: return QStringLiteral("Примечаний");
    case HiddenSlides: return QStringLiteral("Скрытых слайдов");
    case MultimediaClips: return QStringLiteral("Фрагментов мультимедиа");
    }
    return {};
}

QString VDocumentStatistics::NumberText(int32_t value)
{
    // Only -1 is blank; a known count of 0 is shown as "0".
    return value == -1 ? QString() : QString::number(value);
}

int32_t VDocumentStatistics::GetCount(int32_t count) const
{
    // An index out of range reads as -1, the same as an unknown count, so NumberText shows it
    // empty.
    return count >= 0 && count < CountTotal ? m_counts[count] : -1;
}

void VDocumentStatistics::SetCount(int32_t count, int32_t value)
{
    if (count >= 0 && count < CountTotal)
        m_counts[count] = value;
}

void VDocumentStatistics::Write(VByteBuffer &buffer) const
{
    for (int32_t value : m_counts)
        buffer.PutInt32(value);
    buffer.PutFixedText(m_format, kFormatField);
    for (int32_t value : m_carried)
        buffer.PutInt32(value);
    buffer.PutInt32(m_size);
}

bool VDocumentStatistics::Read(VByteBuffer &buffer)
{
    if (buffer.Remaining() < kWireSize)
        return false;
    // Results are ignored because the size test covers them: 36 bytes of counts, 255 of format, 16
    // carried and 4 of size make 311.
    for (int32_t &value : m_counts)
        buffer.GetInt32(value);
    ReadText(buffer, m_format, kFormatField);
    for (int32_t &value : m_carried)
        buffer.GetInt32(value);
    return buffer.GetInt32(m_size);
}

// --- VVersionRecord --------------------------------------------------------

void VVersionRecord::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_parentVersion);
    buffer.PutInt32(m_version);
    buffer.PutFixedText(m_text, kTextField);
}

bool VVersionRecord::Read(VByteBuffer &buffer)
{
    return buffer.Remaining() >= kWireSize && buffer.GetInt32(m_parentVersion) && buffer.GetInt32(m_version)
        && ReadText(buffer, m_text, kTextField);
}

// --- VCompoundLink ---------------------------------------------------------

void VCompoundLink::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_hMaster);
    buffer.PutInt32(m_hPart);
    buffer.PutFixedText(m_relativeFolder, kPathField);
    buffer.PutFixedText(m_fileName, kPathField);
    // Two handles and two path fields come before it: 4 + 4 + 255 + 255 = 518.
    buffer.PutInt32(m_valueAt518);
}

bool VCompoundLink::Read(VByteBuffer &buffer)
{
    return buffer.Remaining() >= kWireSize && buffer.GetInt32(m_hMaster) && buffer.GetInt32(m_hPart)
        && ReadText(buffer, m_relativeFolder, kPathField) && ReadText(buffer, m_fileName, kPathField)
        && buffer.GetInt32(m_valueAt518);
}

// --- VTakeRecord -----------------------------------------------------------

void VTakeRecord::Write(VByteBuffer &buffer) const
{
    m_document.Write(buffer);
    buffer.PutFixedText(m_intentions, kIntentionsField);
    m_takeTime.Write(buffer);
    m_plannedReturn.Write(buffer);
}

bool VTakeRecord::Read(VByteBuffer &buffer)
{
    // The document and the two times read themselves; the intentions take 255 of the 351 bytes,
    // which leaves 96 for these three.
    return buffer.Remaining() >= kWireSize && m_document.Read(buffer)
        && ReadText(buffer, m_intentions, kIntentionsField) && m_takeTime.Read(buffer)
        && m_plannedReturn.Read(buffer);
}
