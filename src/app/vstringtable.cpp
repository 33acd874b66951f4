/*
 * Keeps the user texts in one hash by numeric id and fills their C-style formats from a list of
 * typed values. The hash is built from the constant array on first use; plain look-ups,
 * replacements at run time and the look-up given to the text items all share it. FormatResString
 * joins the two halves: it fetches a format by id and hands it to FormatText, which walks it once
 * and takes the arguments by position. The table has no lock, so a change must not run beside
 * another use.
 */
#include "vstringtable.h"

#include "vtextitem.h"

#include <QHash>

#include <cstdio>

namespace {

// One built-in text. Its conversions are a contract with the code that fills it, since FormatText
// goes by position: 63391 takes three names, and a rewording that changes their order would show
// them in the wrong places.
struct Entry
{
    // Must be unique: the rows go into a hash, where a second row with the same id would silently
    // replace the first.
    int id;
    // Blanks count. 63569 pads each month to five characters ("мая" gets two blanks, "марта"
    // none), so trimming one month shifts those after it. File filters are pairs of caption and
    // pattern split by "|", with "||" at the end.
    const char16_t *text;
};

// Texts exactly as the program has always shown them.
const Entry kStrings[] = {
    {100, u"Tessivo 2.57"},
    {544, u"%sClient2Client.tmp"},
    {685, u"Последний доступ@Дата последнего доступа к файлу в кеше"},
    {57344, u"Client"},
    {63010, u"Ошибка при попытке подключения к файл-серверу:\r\n\r\n%s "},
    {63030, u"Ошибка"},
    {63036, u"%s.  Вход в систему"},
    {63058, u"{4}%s{n}\r\n\r\n"},
    {63060, u"Ошибка запуска программы (ошибка регистрации/создания оконного класса)"},
    {63061, u"Tessivo_Client_Logged"},
    {63062, u"Tessivo_Client_Running"},
    {63063, u"Очистка локального кеша...."},
    {63087, u"Обработка закончена."},
    {63098, u"Could not initialize COM dll"},
    {63258, u"ВсПнВтСрЧтПтСб"},
    {63260, u"Clipboard"},
    {63263, u"TempFile.tmp"},
    {63270, u"comctl32.dll"},
    {63272, u"Документ Tessivo '%s'"},
    {63276, u"Документы Tessivo"},
    {63277, u"Курьерограмма"},
    {63278, u"Устное сообщение"},
    {63279, u"Факс"},
    {63280, u"Письмо"},
    {63294, u"Название документа не должно быть пустым"},
    {63295, u"Название папки не должно быть пустым"},
    {63296, u"Вы уверены, что хотите установить пустой пароль?"},
    {63297, u"Имя пользователя не должно быть пустым"},
    {63304, u"Ошибка."},
    {63308, u"Ошибка при создании каталога для работы программы.\r\nПроверьте правильность пути. Если каталог является сетевым ресурсом, убедитесь, что в него имеются права на запись."},
    {63309, u"Ошибка при создании нового документа.\r\n\r\nДокумент: {b}\"%s\"{n}\r\n%s"},
    {63310, u"Ошибка при удалении директории {b}%s{n}\r\n%s"},
    {63316, u"Ошибка при создании каталога %s\r\nОшибка: %s"},
    {63324, u"Ошибка инициализации локального кеша."},
    {63338, u".BAK"},
    {63339, u".CHM"},
    {63340, u"Скрипт-файл Tessivo"},
    {63344, u".HLP"},
    {63355, u"Ошибка при создании BAK-файла!\n\nФайл: %s\r\nОшибка: %s"},
    {63359, u"%d %s %04d г."},
    {63360, u"Сегодня,"},
    {63361, u", сегодня"},
    {63362, u" сегодня в"},
    {63363, u"%d.%02d.%04d г."},
    {63364, u"%s %s"},
    {63382, u"Ошибка при работе с файлом {b}\"%s\"{n}\n%s\nПовторить операцию или прервать?"},
    {63383, u"Сервер не найден.\nВозможно, сеть неисправна, сервер не работает или компьютер {b}%s{n} выключен.\n\nОшибка: %s"},
    {63389, u"Ошибка при работе с файлом {b}\"%s\"{n}\n\n%s"},
    {63391, u"Файл {b}\"%s\"{n} переименовывается в файл {b}\"%s\"{n}, но такой файл (%s) уже существует и его необходимо удалить. Продолжить?"},
    {63405, u"Вы не подключены к компьютеру {b}\"%s\"{n}."},
    {63406, u"Сервер не найден.\nВозможно, ошибочно указан путь к серверу, сервер не работает или компьютер {b}%s{n} выключен."},
    {63424, u"LastError: #%d  %s"},
    {63438, u"%d:%02d"},
    {63439, u"%d:%02d:%02d"},
    {63455, u"Все файлы (*.*)|*.*||"},
    {63456, u"Файл настроек (Client.ini)|client.ini|Все файлы (*.*)|*.*||"},
    {63457, u"EXE файлы (*.exe)|*.exe|PIF файлы (*.pif)|*.pif|BAT файлы (*.bat)|*.bat|Все файлы (*.*)|*.*||"},
    {63458, u"Все файлы (*.*)|*.*|Документы (*.doc;*.rtf;*.txt)|*.doc;*.rtf;*.txt|Текстовые (*.txt;*.log)|*.txt;*.log|Графические (*.bmp;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.pcx)|*.bmp;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.pcx|Электронные таблицы (*.xls;*.xl*)|*.xls;*.xl*|Презентации (*.ppt;*.pps)|*.ppt;*.pps|Гипертексты (*.htm;*.html;*.htw;*.plg;*.stm;*.xml)|*.htm;*.html;*.htw;*.plg;*.stm;*.xml|Базы данных (*.dbf;*.mdb;*.db)|*.dbf;*.mdb;*.db|Архивы (*zip;*.rar;*.arj;*.lzh;*.tar;*.a*;*.r*)|*zip;*.rar;*.arj;*.lzh;*.tar;*.a*;*.r*|Исходные тексты (*.bas;*.c;*.pas;*.cpp;*.h;*.hpp;*.asm;*.sql)|*.bas;*.c;*.pas;*.cpp;*.h;*.hpp;*.asm;*.sql|Медиа (*.mp3;*.mid;*.wav;*.rmi;*.aif;*.stm;*.aiff;*.au;*.snd;*.voc)|*.mp3;*.mid;*.wav;*.rmi;*.aif;*.stm;*.aiff;*.au;*.snd;*.voc|Медиа (*.mpa;*.mpe;*.mpeg;*.mov;*.avi;*.qt;*.m3u)|*.mpa;*.mpe;*.mpeg;*.mov;*.avi;*.qt;*.m3u|Иконки и курсоры (*.ico;*.cur;*.ani)|*.ico;*.cur;*.ani|Настройки (*.ini;*.inf)|*.ini;*.inf|Исполняемые (*.exe;*.pif;*.bat;*.com)|*.exe;*.pif;*.bat;*.com||"},
    {63461, u"%s (*%s)|*%s|Все файлы (*.*)|*.*||"},
    {63498, u"Внутренняя ошибка. Нажмите Ok для закрытия программы.\r\n\r\n"},
    {63500, u"Внимание!\r\n\r\nФайл помощи {b}%s{n}\r\nне найден в установочном каталоге.\r\n\r\nПереустановите программу или восстановите файл."},
    {63501, u"MS Sans Serif, 9, 204, , "},
    {63512, u"Выбрать директорию"},
    {63515, u"Выбрать файл"},
    {63520, u"Выбрать место хранения"},
    {63522, u"Настройки подключения"},
    {63525, u"Выбрать шаблон документа"},
    {63530, u"Для работы программы необходима версия COMCTL32.DLL не ниже 4.71.\r\n\r\nЗапустите файл 40Comupd.exe для обновления."},
    {63532, u"Неправильный часовой пояс. Ошибка %i: %s"},
    {63533, u"LAT"},
    {63534, u"Рус"},
    {63536, u"Неверный тип подключения. Проверьте настройки."},
    {63563, u"Авторизация пользователя\r\n%s"},
    {63569, u"янв. фев. мартаапр. мая  июня июля авг. сен. окт. ноя. дек. "},
    {63587, u"Отсутствует профиль пользователя. Вам предлагается настроить параметры подключения к серверу \"Tessivo\".\r\n\r\nНастроить - настроить параметры\r\nПролистать - выбрать каталог с существующими настройками\r\nОтмена - отменить операцию"},
    {63592, u"Не верно указан каталог{b}%s{n}.\r\nКаталог должен быть в формате X:\\path\\path"},
    {63597, u"Запуск программы невозможен.\r\nПроверьте настройки и повторите запуск."},
    {63598, u"Параметры командной строки:\n\n/Profile filename - имя файла с описанием подключения\n/Password password - "
            u"пароль (только с /Profile)\n/Options - Настройка параметров работы\n/Script filename - запустить на "
            u"выполнение скрипт Tessivo\n/Command \"команда=[аргументы]\" - выполнение одной команды скрипта\n"
            u"/IgnorePrevInstance - разрешить загрузку более одной копии программы\n/Min - запустить в свернутом "
            u"состоянии\n\n/? - данный текст"},
    {63620, u"Необходимо выбрать файл настроек (Client.ini) для изменения параметров работы программы."},
    {63622, u"Новый пароль не совпадает с его подтверждением. Пожалуйста, введите новый пароль еще раз."},
    {63636, u"Удалить каталог {b}%s{n}?"},
    {63650, u"\r\n>"},
    {63651, u"[ %s ]\r\n>%s\r\n\r\n"},
    {63655, u"Orvant\\Tessivo ver 2"},
    {63658, u"ClientStandardView"},
    {63659, u"SOFTWARE"},
    {63660, u"WorkDir"},
    {63661, u"После изменения параметров необходимо перезапустить программу."},
    {63682, u"Ошибка чтения настроек подключения.\r\nПроверьте правильность имени файла профиля. Файл должен содержать полный путь и при наличии в пути пробелов взят в кавычки."},
    {63685, u"Notepad.exe"},
    {63686, u"Edit"},
    {63687, u"Изменить"},
    {63688, u"Open"},
    {63689, u"Выполнить"},
    {63696, u"Подключение к серверу..."},
    {63759, u"Ошибка инициализации протокола TCP/IP."},
    {63829, u"{b}{4}Ошибка при занесении файла в папку!{n} На локальном компьютере уже есть файл с таким именем!\r\n Файл: {b}%s{n}"},
    {63830, u"{b}{4}Ошибка при занесении файла в локальную папку!{n}\r\nВ локальном кеше уже есть файл с таким уникальным идентификатором\r\n Файл: {b}%s{n}"},
    {63870, u"%d из %d"},
    {63914, u"Ошибка при удалении ссылки на составной документ!"},
    {63931, u"Идет очистка кеша при добавлении нового файла..."},
    {63932, u"Недостаточно места на диске. Файл не будет добавлен в кеш.\r\n {12}Места на диске: %ldKb \r\n Размер добавляемого файла: %ldKb."},
    {63933, u"Удалить файл %s не удалось!"},
    {63934, u"Для добавления файла в локальный кеш нужно увеличить размер кеша с {b}%d{n} до {b}%d{n} МБайт. Если Вы нажмете {b}Нет{n}, то файл не будет добавлен. Согласны увеличить размер кеша?"},
    {63935, u"Файл в кеше {b}%s{n} не найден на сервере.\nУдалить файл?"},
    {63936, u"Файл в кеше {b}%s{n}, {b}{4}занятый Вами для редактирования{n}, не найден на сервере.\nУдалить файл?\r\n\r\n{b}{4}Внимание: Изменения, сделанные Вами в этом файле, будут потеряны!{n}"},
    {63937, u"Файл в кеше {b}%s{n}, помеченный как занятый на редактирование, никем не занят. Снять с файла отметку занятости?\r\n\r\n{4}Примечание: при отсутствии достаточного количества свободного места в кеше файл может быть удален, если он не помечен как занятый на редактирование."},
    {63938, u"Из кеша удален файл: %s"},
    {63939, u"   Причина: "},
    {63940, u"Ошибка при создании файла обмена."},
    {63941, u"Ошибка при записи файла обмена"},
    {63942, u"Ошибка открытия файла обмена"},
    {63943, u"Ошибка чтения файла обмена"},
    {63955, u"Документ отправлен"},
    {63956, u"Документы отправлены"},
    {63957, u" с помощью Tessivo"},
    {63961, u"Удалить документ {b}%s{n} с вашего локального диска (файл : {b}%s\"{n})?"},
    {63962, u"Ошибка при обращении на сервер.\n%s"},
    {63969, u"Удаление всех версий документа при удалении документа на сервере"},
    {63974, u"Синхронизация локального кеша...."},
    {64010, u"%s.%X"},
    {64012, u"Ошибка при создании временного файла.\r\n\r\nФайл: %s\r\n\r\nОтменить операцию?"},
    {64013, u"Ошибка при восстановлении из временного файла.\r\n\r\nОшибка: %s\r\nФайлы: %s --> %s"},
    {64026, u"Формат локального кеша неизвестен - нажмите {b}Да{n}, чтобы удалить его и начать восстановление или {b}Нет{n}, чтобы выйти из программы."},
    {64059, u" !#$%&()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz~АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя"},
    {64094, u"Параметр командной строки указан неверно."},
    {64112, u"Ошибка системы помощи"},
    {64124, u"Tessivo Client"},
    {64154, u"Документ: %s%s"},
    {64163, u"{b}{4}Внимание!{n} Вы собираетесь совершить необратимую операцию! \n\nУстановкой данных прав безопасности вы лишите себя возможности в дальнейшем видеть этот документ/папку или менять на него права доступа.\n\nПродолжить?"},
    {64165, u"Подготовка к работе\nПожалуйста, подождите..."},
    {64167, u"???"},
    {64191, u"Ошибка при обработке forward.ini"},
    {64226, u"ListScanMask"},
    {64239, u"Версия сервера не поддерживает распознавание документов."},
};

// Returns the one shared table by reference, so a change made through it is seen by every later
// look-up. The static is filled on the first call, whichever function makes it, so no set-up call
// has to come first.
QHash<int, QString> &Table()
{
    static QHash<int, QString> table = [] {
        QHash<int, QString> t;
        t.reserve(int(std::size(kStrings)));
        for (const Entry &e : kStrings)
            t.insert(e.id, QString::fromUtf16(e.text));
        return t;
    }();
    return table;
}

} // namespace

// value() gives an empty text for an unknown id without adding an entry, as operator[] would, so
// looking an id up does not change what HasResString answers.
QString LoadResString(int id)
{
    return Table().value(id);
}

// Tells an id without a text from one whose text is empty; LoadResString answers both alike.
bool HasResString(int id)
{
    return Table().contains(id);
}

// An empty answer means either no text or an empty one. Putting it back for an id that had none
// leaves an empty entry, and HasResString then says true.
QString SetResString(int id, const QString &text)
{
    QString previous = Table().value(id);
    Table().insert(id, text);
    return previous;
}

void InstallStringTable()
{
    // Reads the table at each call, not a copy made now, so texts set after the installation are
    // found too.
    VTextItem::SetStringLookup([](int id) { return LoadResString(id); });
}

// Copies the format through, replacing each conversion by the next argument. i stays on the "%"
// while j runs ahead over flags, width, precision and length to the letter that decides the
// conversion. Inserted text goes straight to the output and is not scanned again, so a "%s" inside
// a file name stays as it is. Example: "%d:%02d" with 7 and 5 gives "7:05".
QString FormatText(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 32);
    qsizetype next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        // A "%" at the very end starts nothing and is copied like other characters.
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            out += u'%';
            // Moves to the second "%", which the loop's ++i then passes; the pair uses no
            // argument.
            i = j;
            continue;
        }
        bool left = false, zero = false, plus = false;
        // Flags may come in any order. A leading "0" is taken here, before the width: in "%02d"
        // the 0 sets the flag and the 2 is left as the width. Blank and "#" are accepted without
        // effect.
        for (; j < n; ++j) {
            const QChar f = format[j];
            if (f == u'-')
                left = true;
            else if (f == u'0')
                zero = true;
            else if (f == u'+')
                plus = true;
            else if (f == u' ' || f == u'#')
                continue;
            else
                break;
        }
        int width = 0;
        while (j < n && format[j].isDigit())
            width = width * 10 + format[j++].digitValue();
        // -1 marks an absent precision; a "." without digits means 0, as in C.
        int precision = -1;
        if (j < n && format[j] == u'.') {
            precision = 0;
            ++j;
            while (j < n && format[j].isDigit())
                precision = precision * 10 + format[j++].digitValue();
        }
        // Length marks are dropped, since a QVariant knows its own type. The 6 and 4 are for
        // "%I64d", where they follow the "I" and so are out of the width loop's reach.
        while (j < n && (format[j] == u'l' || format[j] == u'h' || format[j] == u'I' || format[j] == u'6'
                         || format[j] == u'4'))
            ++j;
        // The format ended inside a conversion, as in "50%-": the tail is copied from its "%" on,
        // and no argument is used.
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        const QChar conv = format[j];
        // Past the end of the list this is an invalid QVariant. The number cases test for that,
        // because converting it would print a 0 nobody passed.
        const QVariant arg = next < args.size() ? args[next] : QVariant();
        ++next;
        QString piece;
        switch (conv.unicode()) {
        case 's':
            piece = arg.toString();
            // For text the precision is a greatest length: "%.3s" of "Client" gives "Cli".
            if (precision >= 0)
                piece.truncate(precision);
            break;
        case 'c':
            // A QChar is taken as it is, another type as a character code: 65 gives "A".
            piece = arg.typeId() == QMetaType::QChar ? QString(arg.toChar()) : QString(QChar(arg.toInt()));
            break;
        case 'd':
        case 'i':
            piece = arg.isValid() ? QString::number(arg.toLongLong()) : QString();
            // Zero gets the sign too: "%+d" of 0 gives "+0".
            if (plus && arg.isValid() && arg.toLongLong() >= 0)
                piece.prepend(u'+');
            break;
        case 'u':
            piece = arg.isValid() ? QString::number(arg.toULongLong()) : QString();
            break;
        case 'x':
            // Cut to the low 32 bits, so -1 prints as "ffffffff" and not as sixteen digits.
            piece = arg.isValid() ? QString::number(quint32(arg.toLongLong()), 16) : QString();
            break;
        case 'X':
            piece = arg.isValid() ? QString::number(quint32(arg.toLongLong()), 16).toUpper() : QString();
            break;
        case 'f':
            // Six decimals when the format names none, as in C, and never more than 20.
            if (arg.isValid()) {
                // The C library's rounding, so numbers read as they always did.
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%.*f", qBound(0, precision < 0 ? 6 : precision, 20),
                              arg.toDouble());
                piece = QString::fromLatin1(buffer);
            }
            break;
        default:
            // Not a conversion we know: keep the text as written.
            out += format.mid(i, j - i + 1);
            // Gives the argument back for the next real conversion: in "50% off %s" the "% o" is
            // copied as written and "%s" still takes the first argument.
            --next;
            i = j;
            continue;
        }
        // The width is a least length, so longer pieces pass uncut. "-" wins over "0", as in C,
        // and text is filled with blanks even when "0" is given.
        if (piece.size() < width) {
            const qsizetype pad = width - piece.size();
            if (left)
                piece.append(QString(pad, u' '));
            else if (zero && conv != u's') {
                // Zeros go behind the sign: "%05d" of -42 has two places to fill and gives
                // "-0042", not "00-42".
                const bool sign = piece.startsWith(u'-') || piece.startsWith(u'+');
                piece.insert(sign ? 1 : 0, QString(pad, u'0'));
            } else
                piece.prepend(QString(pad, u' '));
        }
        out += piece;
        i = j;
    }
    return out;
}

// An id without a text gives an empty result, whatever the arguments. They go in unescaped, so a
// caller whose text is shown with tags such as {b} escapes them first, as ShowLastError does.
QString FormatResString(int id, const QVariantList &args)
{
    return FormatText(LoadResString(id), args);
}
