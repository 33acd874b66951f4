#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// Plain-text files of the five Cyrillic code pages as the text viewer loads
// and saves them. The record's encoding beats the detector; with automatic
// recoding the page detected for the whole file is used; otherwise the bytes
// are read as Windows-1251. Saving goes back to the same page, and line ends
// go back to what the file had, so an unedited file is written byte for byte.
class VTextFileCodec
{
public:
    // encodingName: the record's encoding field (charset or display name).
    void Load(const QByteArray &bytes, const QString &encodingName, bool autoRecode);

    // The text for the document, with "\n" line ends.
    const QString &Text() const { return m_text; }
    // Lets the text go once the document holds it: saving needs only the
    // page and the line ends.
    void ReleaseText() { m_text.clear(); }
    // The text handed over and let go here, so that the caller may drop it
    // as soon as it has made what it shows from it.
    QString TakeText() { return std::exchange(m_text, QString()); }
    // The page detected for the whole file (-1 none): status pane 2 shows it.
    int DetectedPage() const { return m_detected; }
    // The page the bytes were read from (0 when left as they were).
    int SourcePage() const { return m_source; }

    // The bytes of an edited text in the file's page and line ends.
    QByteArray Save(const QString &text) const;

    // The page to read the file from: the record's known page, else the
    // detected one when recoding automatically, else -1 (no conversion).
    static int SourcePageFor(const QString &encodingName, bool autoRecode, int detectedPage);

private:
    QString m_text;
    int m_detected = -1;
    int m_source = 0;
    bool m_crlf = false;
};
