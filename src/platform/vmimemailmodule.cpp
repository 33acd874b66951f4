// The module tessivo-mail: messages built and read with GMime.
#include "vmailmodules.h"
#include "vmodules.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimeZone>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <mutex>

namespace {

// GMime must be initialised before its objects are made, so both building and parsing call this
// first. The once flag lets several threads arrive together: one initialises, the others wait for
// it.
void InitGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <typename T>
class GRef
{
public:
    // Takes over the reference the caller holds and adds none. It fits the results of the _new
    // functions; a borrowed pointer put here would lose a reference its real owner still counts
    // on.
    explicit GRef(T *object = nullptr) : m_object(object) {}
    ~GRef()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    // A copy would release the same single reference twice.
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    T *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object;
};

QString FromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Copies the bytes out, so the result outlives the stream. The stream must be a memory stream,
// since the cast relies on it.
QByteArray StreamBytes(GMimeStream *stream)
{
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return array ? QByteArray(reinterpret_cast<const char *>(array->data), static_cast<qsizetype>(array->len))
                 : QByteArray();
}

// text in UTF-8 with every control character (line breaks above all) made
// into replacement.
QByteArray WithoutControls(const QString &text, QChar replacement)
{
    QString line = text;
    // Each character is replaced on its own, so the length stays the same: a CR LF pair becomes
    // two blanks in a header text, and two underscores in a file name ("a\r\nb.txt" gives
    // "a__b.txt").
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = replacement;
    }
    return line.toUtf8();
}

// A text for a header: control characters become blanks, so the text stays
// within its header whatever the writer does.
QByteArray HeaderText(const QString &text) { return WithoutControls(text, QLatin1Char(' ')); }

// A file name for a part header: the library quotes a name of plain ASCII
// as it is, line breaks included, so control characters become "_" (as
// the import makes them of names it receives).
QByteArray ParameterText(const QString &text) { return WithoutControls(text, QLatin1Char('_')); }

// Whether a parameter value can stand in a header as it is: printable
// ASCII only.
bool PlainParameter(const char *value)
{
    // A null or empty value counts as plain. The space (0x20) passes, DEL (0x7F) does not, and a
    // letter outside ASCII fails at its first UTF-8 byte.
    for (const char *c = value; c && *c; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) >= 0x7F)
            return false;
    }
    return true;
}

// Every parameter of the list that is not plain printable ASCII is
// written in the encoded form of RFC 2231 in UTF-8.
void EncodeParameters(GMimeParamList *params)
{
    // A missing list counts as empty, so callers need not test for it.
    const int count = params ? g_mime_param_list_length(params) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeParam *param = g_mime_param_list_get_parameter_at(params, i);
        if (param && !PlainParameter(g_mime_param_get_value(param))) {
            g_mime_param_set_charset(param, "UTF-8");
            g_mime_param_set_encoding_method(param, GMIME_PARAM_ENCODING_METHOD_RFC2231);
        }
    }
}

// A plain text of an HTML body: tags dropped, entities of the common kind read.
QString HtmlToText(QString html)
{
    static const QRegularExpression dropped(QStringLiteral("<(script|style)[^>]*>.*?</\\1>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(QStringLiteral("<(br|/p|/div|/tr|/li)[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Scripts and styles go first, together with their content; once the tags alone were removed,
    // their code would stay behind as text. Line breaks are made next, while the closing tags that
    // mark them still exist. So "<p>a</p><p>b</p>" becomes "a", a line break and "b".
    html.remove(dropped);
    html.replace(breaks, QStringLiteral("\n"));
    html.remove(tags);
    // Entities are read after the tags are gone, so "&lt;b&gt;" stays in the text as a visible
    // "<b>" and is not removed as a tag.
    html.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // The ampersand comes last: "&amp;lt;" must end as the text "&lt;", and would become "<" if
    // this ran before the line for "&lt;".
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.trimmed();
}

// What CollectPart needs between calls; it travels through the library's untyped data pointer
// because a plain C callback can capture nothing.
struct ParseState
{
    VIncomingMail *mail = nullptr;
    // Counts only the attachments without a name, to number the names made up for them.
    int unnamed = 0;
};

// Called by g_mime_message_foreach for the objects of the message. It sorts each leaf part into
// the plain body, the HTML body or the attachments of the mail in the state.
void CollectPart(GMimeObject *, GMimeObject *object, gpointer data)
{
    auto *state = static_cast<ParseState *>(data);
    // Multipart containers and enclosed messages are not GMimePart objects and are passed over.
    if (!GMIME_IS_PART(object))
        return;
    GMimePart *part = GMIME_PART(object);
    GMimeContentType *type = g_mime_object_get_content_type(object);
    const QString mediaType = FromUtf8(g_mime_content_type_get_media_type(type)).toLower();
    const QString subType = FromUtf8(g_mime_content_type_get_media_subtype(type)).toLower();
    const QString fileName = FromUtf8(g_mime_part_get_filename(part));
    // A part with a file name counts as an attachment even when it is marked inline, so a named
    // text file does not become the body.
    const bool attachment = g_mime_part_is_attachment(part) || !fileName.isEmpty();
    if (!attachment && GMIME_IS_TEXT_PART(object) && (subType == QLatin1String("plain") || subType == QLatin1String("html"))) {
        char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        const QString body = FromUtf8(text);
        g_free(text);
        // The first body of each kind that has text wins. A later one neither replaces it nor
        // turns into an attachment, as the return below applies to both cases.
        if (subType == QLatin1String("plain") && state->mail->text.isEmpty())
            state->mail->text = body;
        else if (subType == QLatin1String("html") && state->mail->html.isEmpty())
            state->mail->html = body;
        return;
    }
    VMimeAttachment file;
    file.mimeType = mediaType + QLatin1Char('/') + subType;
    file.fileName = fileName;
    if (file.fileName.isEmpty()) {
        const QString suffix = QMimeDatabase().mimeTypeForName(file.mimeType).preferredSuffix();
        // A nameless image/png part that comes first is called "Вложение 1.png"; a type the
        // database does not know gets no suffix.
        file.fileName = QStringLiteral("Вложение %1").arg(++state->unnamed);
        if (!suffix.isEmpty())
            file.fileName += QLatin1Char('.') + suffix;
    }
    if (GMimeDataWrapper *content = g_mime_part_get_content(part)) {
        GRef<GMimeStream> out(g_mime_stream_mem_new());
        // Writing the wrapper out undoes the transfer encoding, so the data is the file itself and
        // not its base64 text. A part without content still becomes an attachment, with empty
        // data.
        g_mime_data_wrapper_write_to_stream(content, out.get());
        file.data = StreamBytes(out.get());
    }
    state->mail->attachments.append(file);
}

// Builds the object tree from the inside out, text and files first, then the message around them,
// and writes it to memory at the end. The addresses are taken as they come; BuildMimeMessage
// checks them before calling the module.
QByteArray BuildMessage(const VOutgoingMail &mail)
{
    InitGMime();
    GRef<GMimeMessage> message(g_mime_message_new(TRUE));
    const QByteArray fromName = HeaderText(mail.fromName.trimmed());
    const QByteArray fromAddress = mail.fromAddress.trimmed().toUtf8();
    // A null name makes the header carry the bare address.
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, fromName.isEmpty() ? nullptr : fromName.constData(),
                               fromAddress.constData());
    for (const QString &to : mail.to)
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, to.trimmed().toUtf8().constData());
    const QByteArray subject = HeaderText(mail.subject);
    g_mime_message_set_subject(message.get(), subject.constData(), "utf-8");
    const QDateTime when = (mail.date.isValid() ? mail.date : QDateTime::currentDateTime());
    GDateTime *date = g_date_time_new_from_unix_local(when.toSecsSinceEpoch());
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);

    // The GRef holders drop only their own reference at the end of their scope; the containers the
    // parts are added to hold references of their own.
    GRef<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    const QByteArray body = mail.text.toUtf8();
    g_mime_text_part_set_text(text.get(), body.constData());
    g_mime_text_part_set_charset(text.get(), "utf-8");

    if (mail.attachments.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(text.get()));
    } else {
        // The wrapper is made only when there are files. The text is added first, so that readers
        // meet it before the attachments.
        GRef<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
        QMimeDatabase types;
        for (const VMimeAttachment &attachment : mail.attachments) {
            QString type = attachment.mimeType;
            if (type.isEmpty())
                type = types.mimeTypeForFileNameAndData(attachment.fileName, attachment.data).name();
            // "image/png" gives "image" and "png". A type without a slash keeps its word as the
            // first half and gets "octet-stream" as the second.
            const QStringList halves = type.split(QLatin1Char('/'));
            const QByteArray media = halves.value(0, QStringLiteral("application")).toUtf8();
            const QByteArray sub = halves.value(1, QStringLiteral("octet-stream")).toUtf8();
            GRef<GMimePart> part(g_mime_part_new_with_type(media.constData(), sub.constData()));
            // Only the last path component is sent, so the sender's folders stay out of the
            // message: "/tmp/x/report.pdf" becomes "report.pdf".
            const QByteArray name = ParameterText(QFileInfo(attachment.fileName).fileName());
            g_mime_part_set_filename(part.get(), name.constData());
            // Setting the file name fills both the filename parameter of the disposition and the
            // name parameter of the content type, so both lists are encoded, and only after the
            // name is set.
            if (GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(GMIME_OBJECT(part.get())))
                EncodeParameters(g_mime_content_disposition_get_parameters(disposition));
            EncodeParameters(g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(part.get()))));
            GByteArray *bytes = g_byte_array_new();
            g_byte_array_append(bytes, reinterpret_cast<const guint8 *>(attachment.data.constData()),
                                static_cast<guint>(attachment.data.size()));
            GRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes));
            GRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(part.get(), wrapper.get());
            g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    // Servers that take only 7-bit text get the body and the files encoded.
    g_mime_object_encode(GMIME_OBJECT(message.get()), GMIME_ENCODING_CONSTRAINT_7BIT);
    // The message id takes the sender's domain, the part after the last "@"; without an "@" it
    // falls back to "localhost".
    const qsizetype at = fromAddress.lastIndexOf('@');
    const QByteArray domain = at >= 0 ? fromAddress.mid(at + 1) : QByteArrayLiteral("localhost");
    char *messageId = g_mime_utils_generate_message_id(domain.constData());
    g_mime_message_set_message_id(message.get(), messageId);
    g_free(messageId);

    GMimeFormatOptions *options = g_mime_format_options_new();
    // SMTP wants CR LF line ends; this covers the headers and the text body alike.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, out.get());
    g_mime_format_options_free(options);
    return StreamBytes(out.get());
}

bool ParseMessage(const QByteArray &bytes, VIncomingMail &mail)
{
    InitGMime();
    mail = VIncomingMail();
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return false;
    mail.subject = FromUtf8(g_mime_message_get_subject(message.get()));
    // The address list belongs to the message and is not released here. Only the first sender is
    // read, and a group address yields a name but no address.
    if (InternetAddressList *from = g_mime_message_get_from(message.get());
        from && internet_address_list_length(from) > 0) {
        InternetAddress *address = internet_address_list_get_address(from, 0);
        mail.fromName = FromUtf8(internet_address_get_name(address));
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            mail.fromAddress = FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
    // The moment is kept, but not the sender's time zone: the result is in local time.
    if (GDateTime *date = g_mime_message_get_date(message.get()))
        mail.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date));
    ParseState state{&mail, 0};
    g_mime_message_foreach(message.get(), CollectPart, &state);
    // Done after the parts are collected and before the HTML is reduced, so both bodies and the
    // derived text use plain line feeds.
    mail.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mail.html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The reduced text is only a fallback; a plain body that came with the message is kept, and
    // html stays filled either way.
    if (mail.text.isEmpty() && !mail.html.isEmpty())
        mail.text = HtmlToText(mail.html);
    return true;
}

class MimeMailModule final : public VMimeMailModule
{
public:
    // The leading "::" picks the free function above. Without it the member would find its own
    // name first and call itself without end.
    QByteArray BuildMessage(const VOutgoingMail &mail) override { return ::BuildMessage(mail); }
    bool ParseMessage(const QByteArray &bytes, VIncomingMail &mail) override { return ::ParseMessage(bytes, mail); }
};

} // namespace

TESSIVO_MODULE_ENTRY(VMimeMailModule, MimeMailModule)
