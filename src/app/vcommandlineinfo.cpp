/*
 * Turns command-line tokens into a list of named options, answers lookups in it, and converts it
 * to and from a byte message. Parse decides which tokens are flags and ParseParam attaches the
 * plain ones as values, so the result depends on the order of the tokens. Serialize writes the
 * list with PutCountedString, and Deserialize reads it back through Reader, which checks bounds
 * before every read. The writing and reading halves must change together.
 */
#include "vcommandlineinfo.h"

#include <QDir>

#include "vcp1251.h"
#include "vstringtable.h"

#include <QtEndian>

namespace {

const QString kPasswordOption = QStringLiteral("Password");

// The length counts the converted bytes, not the characters of the QString. A text of 300 bytes is
// written as 0xFF, 0x2C, 0x01 and then the bytes.
void PutCountedString(QByteArray &out, const QString &text)
{
    const QByteArray bytes = VCp1251::FromUnicode(text);
    const auto length = static_cast<quint32>(bytes.size());
    // 0xFF is the mark for a longer length field, so a length of exactly 255 already needs the
    // 16-bit form.
    if (length < 0xFF) {
        out.append(static_cast<char>(length));
    } else if (length < 0xFFFE) {
        out.append(static_cast<char>(0xFF));
        const quint16 le = qToLittleEndian(static_cast<quint16>(length));
        out.append(reinterpret_cast<const char *>(&le), 2);
    } else {
        out.append(static_cast<char>(0xFF));
        out.append(static_cast<char>(0xFF));
        out.append(static_cast<char>(0xFF));
        const quint32 le = qToLittleEndian(length);
        out.append(reinterpret_cast<const char *>(&le), 4);
    }
    out.append(bytes);
}

// Reads forward through a message; every read checks what is left first.
class Reader
{
public:
    // Keeps a reference, so the byte array must outlive the reader.
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool ReadInt32(qint32 *value)
    {
        if (Left() < 4)
            return false;
        *value = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return true;
    }

    // A failed read leaves the text alone but may already have moved past the length bytes, so the
    // caller must stop at the first failure.
    bool ReadCountedString(QString *text)
    {
        if (Left() < 1)
            return false;
        quint32 length = static_cast<quint8>(m_bytes[m_pos++]);
        if (length == 0xFF) {
            if (Left() < 2)
                return false;
            length = qFromLittleEndian<quint16>(m_bytes.constData() + m_pos);
            m_pos += 2;
            if (length == 0xFFFF) {
                if (Left() < 4)
                    return false;
                length = qFromLittleEndian<quint32>(m_bytes.constData() + m_pos);
                m_pos += 4;
            }
        }
        // The comparison is unsigned, so a huge length from a damaged message is refused instead
        // of turning negative. Left() cannot be negative here, because the position only moves
        // after a check.
        if (length > static_cast<quint32>(Left()))
            return false;
        *text = VCp1251::ToUnicode(m_bytes.mid(m_pos, length));
        m_pos += length;
        return true;
    }

    qsizetype Left() const { return m_bytes.size() - m_pos; }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

const QStringList &VCommandLineInfo::KnownOptions()
{
    static const QStringList names = {
        QStringLiteral("?"),       QStringLiteral("IgnorePrevInstance"), QStringLiteral("Script"),
        QStringLiteral("Profile"), kPasswordOption,                      QStringLiteral("Command"),
        QStringLiteral("Options"), QStringLiteral("Connection"),         QStringLiteral("MIN"),
        QStringLiteral("MAX"),
    };
    return names;
}

QString VCommandLineInfo::UsageText()
{
    return LoadResString(63598);
}

// The search for an open option runs backwards. With "/Script /Profile x y", x goes to Profile and
// y then to Script. A switch such as "/MAX" also counts as open and takes a plain token that
// follows it.
void VCommandLineInfo::ParseParam(const QString &param, bool isFlag, bool /*isLast*/)
{
    if (isFlag) {
        m_options.append({param, QString()});
        return;
    }
    for (qsizetype i = m_options.size() - 1; i >= 0; --i) {
        if (m_options[i].value.isEmpty()) {
            m_options[i].value = param;
            return;
        }
    }
    m_options.append({QString(), param});
}

void VCommandLineInfo::Parse(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &token = arguments[i];
        bool isFlag = token.size() > 1 && token[0] == QLatin1Char('-');
        // "/" also starts every absolute path here: it makes a flag only of
        // a known name or of a single word without further separators.
        if (token.size() > 1 && token[0] == QLatin1Char('/')) {
            const QString name = token.mid(1);
            // "/tmp" becomes a flag named "tmp", while "/home/a.txt" stays a plain token.
            isFlag = KnownOptions().contains(name, Qt::CaseInsensitive) || !name.contains(QLatin1Char('/'));
        }
        ParseParam(isFlag ? token.mid(1) : token, isFlag, i + 1 == arguments.size());
    }
}

bool VCommandLineInfo::HasOption(const QString &name) const
{
    return GetOption(name, nullptr);
}

bool VCommandLineInfo::GetOption(const QString &name, QString *value) const
{
    // When a name occurs more than once, the first entry answers. An empty value still counts as
    // found, so callers must look at the result and not only at the text.
    for (const VCommandLineOption &option : m_options) {
        if (option.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (value)
                *value = option.value;
            return true;
        }
    }
    return false;
}

// Takes out the first match only; a repeated option stays in the list until the call is made
// again.
bool VCommandLineInfo::RemoveOption(const QString &name)
{
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (m_options[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_options.removeAt(i);
            return true;
        }
    }
    return false;
}

bool VCommandLineInfo::SetOptionValue(const QString &name, const QString &value)
{
    for (VCommandLineOption &option : m_options) {
        if (option.name.compare(name, Qt::CaseInsensitive) == 0) {
            option.value = value;
            return true;
        }
    }
    return false;
}

bool VCommandLineInfo::HasKnownOption() const
{
    for (const QString &name : KnownOptions()) {
        if (HasOption(name))
            return true;
    }
    return false;
}

void VCommandLineInfo::MakeScriptPathsAbsolute(const QString &workingFolder)
{
    for (VCommandLineOption &option : m_options) {
        // An empty value is skipped because it would otherwise become the working folder itself.
        // From /home/u, "../s.txt" becomes "/home/s.txt".
        if (option.name.compare(QStringLiteral("Script"), Qt::CaseInsensitive) == 0 && !option.value.isEmpty())
            option.value = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(option.value));
    }
}

int32_t VCommandLineInfo::StartState() const
{
    if (HasOption(QStringLiteral("MAX")))
        return 3;
    if (HasOption(QStringLiteral("MIN")))
        return 2;
    return 0;
}

// A single MAX option without a value gives nine bytes: the count 1 in four bytes, the length 3,
// the letters "MAX", and a zero length for the empty value.
QByteArray VCommandLineInfo::Serialize() const
{
    // The password is filtered out before counting, because the count is written first and must
    // match the entries that follow; otherwise Deserialize would refuse the message.
    VCommandLineOptions sent;
    for (const VCommandLineOption &option : m_options) {
        if (option.name.compare(kPasswordOption, Qt::CaseInsensitive) != 0)
            sent.append(option);
    }
    QByteArray out;
    const qint32 count = qToLittleEndian(static_cast<qint32>(sent.size()));
    out.append(reinterpret_cast<const char *>(&count), 4);
    for (const VCommandLineOption &option : sent) {
        PutCountedString(out, option.name);
        PutCountedString(out, option.value);
    }
    return out;
}

bool VCommandLineInfo::Deserialize(const QByteArray &bytes, VCommandLineOptions *options)
{
    if (bytes.size() > kMaxMessageBytes)
        return false;
    Reader reader(bytes);
    qint32 count = 0;
    // The count comes from the message, so it is limited before it drives the loop.
    if (!reader.ReadInt32(&count) || count < 0 || count > kMaxOptions)
        return false;
    // Entries collect in a local list, and the caller's list is assigned only after the whole
    // message has been accepted.
    VCommandLineOptions read;
    for (qint32 i = 0; i < count; ++i) {
        VCommandLineOption option;
        if (!reader.ReadCountedString(&option.name) || !reader.ReadCountedString(&option.value))
            return false;
        read.append(option);
    }
    if (reader.Left() != 0)
        return false;
    *options = read;
    return true;
}
