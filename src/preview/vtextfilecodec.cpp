#include "vtextfilecodec.h"

#include "vcodepages.h"

int VTextFileCodec::SourcePageFor(const QString &encodingName, bool autoRecode, int detectedPage)
{
    const int named = encodingName.isEmpty() ? -1 : FindCodePage(encodingName);
    if (named >= 0)
        return named;
    if (autoRecode)
        return detectedPage;
    return -1;
}

void VTextFileCodec::Load(const QByteArray &bytes, const QString &encodingName, bool autoRecode)
{
    m_detected = DetectCodePage(bytes);
    const int page = SourcePageFor(encodingName, autoRecode, m_detected);
    m_source = page >= 0 ? page : VCodePage::Windows1251;
    m_crlf = bytes.contains("\r\n");
    m_text = CodePageToUnicode(m_source, bytes);
    if (m_crlf)
        m_text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QByteArray VTextFileCodec::Save(const QString &text) const
{
    QString out = text;
    // A line separator (the lines of a long text the view gathers into one
    // paragraph, or one typed with Shift+Enter) ends a line of the file too.
    out.replace(QChar::LineSeparator, u'\n');
    if (m_crlf)
        out.replace(u'\n', QStringLiteral("\r\n"));
    return CodePageFromUnicode(m_source, out);
}
