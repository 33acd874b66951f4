#pragma once

#include "vservertime.h"

#include <QString>

#include <array>
#include <cstdint>

class VByteBuffer;
class VIO;

// The criteria of a document search, filled by the pages of the search view.
// Travels as a blob of its 36 fields in a fixed order. An empty text, a 0
// number and an empty date give no criterion.
class VSearchQuery
{
public:
    static constexpr bool kPacked = true;

    enum TextField : int32_t {
        Name,               // "Название:"
        Content,            // "Содержание:"
        DocKind,            // "Вид документа:"
        StoragePlace,       // "Место хранения:"
        RegNo,              // "Регистрационный №:"
        Correspondent,      // "Корреспондент:"
        CorrespondentRegNo, // "№:"
        PrimaryRegNo,       // "Первичный документ №:"
        ReplyRegNo,         // "Ответный документ №:"
        ForConsideration,   // "На рассмотрение:"
        Extension,          // "Расширение:"
        Encoding,           // "Кодировка:", empty or a code page's name
        WorkingDir,         // "Рабочий каталог:"
        Intentions,         // "Намерения:"
        FullText,           // words to find in the whole text
        TextFieldCount
    };
    enum DateField : int32_t {
        CreatedFrom,
        CreatedTo,
        CorrespondentDateFrom,
        CorrespondentDateTo,
        ReplyDateFrom,
        ReplyDateTo,
        ModifiedFrom,
        ModifiedTo,
        LoanedFrom,
        LoanedTo,
        ReturnedFrom,
        ReturnedTo,
        DateFieldCount
    };
    enum NumberField : int32_t {
        Category, // as in the document record; 0 none
        AuthorId,
        SizeFrom,
        SizeTo,
        HolderId,
        Flags,
        MaxDocuments,  // "Отображать не более:" ... "документов"
        MaxTextLength, // "Максимальная длина текста:" ... "символов"
        TextLines,     // "строк"
        NumberFieldCount
    };
    // Set in Flags once words to find have been given; cleared only by a
    // fresh query.
    static constexpr int32_t kFlagFullText = 0x8;

    VSearchQuery() = default;
    virtual ~VSearchQuery() = default;
    VSearchQuery(const VSearchQuery &) = default;
    VSearchQuery &operator=(const VSearchQuery &) = default;

    static QString EmptyQueryText() { return QStringLiteral("Вы не указали {4}условий{n} поиска!"); }
    static QString SearchingText() { return QStringLiteral("Производится поиск, подождите..."); }

    QString GetText(TextField field) const;
    // Setting a non-empty FullText also sets kFlagFullText.
    void SetText(TextField field, const QString &text);
    VServerTime GetDate(DateField field) const;
    void SetDate(DateField field, const VServerTime &date);
    int32_t GetNumber(NumberField field) const;
    void SetNumber(NumberField field, int32_t value);

    // True when no field gives a criterion: numbers count when not 0
    // (the flags and the three display limits never count), dates when they
    // are plausible, texts when not empty, the encoding only when longer than
    // one character.
    bool IsEmpty() const;

    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);
    int32_t Put(VIO &io) const;
    // Unchanged on failure; bytes after the last field are ignored.
    int32_t Get(VIO &io);

    bool operator==(const VSearchQuery &) const = default;

private:
    std::array<QString, TextFieldCount> m_texts;
    std::array<VServerTime, DateFieldCount> m_dates;
    std::array<int32_t, NumberFieldCount> m_numbers = {0, 0, 0, 0, 0, 0, 170, 255, 3};
};
