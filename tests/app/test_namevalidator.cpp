/*
 * Runs tables of names and paths through VNameValidator and compares the verdicts with the
 * expected ones. The first test takes each row through Check, Accepts and the lower-level
 * VFileNameRule::Check, which must agree on reason and acceptance. The second compares the exact
 * user texts, then reads what was logged through a message handler of its own. That handler and
 * the logging filter rules belong to the whole process, so the second test has to undo both before
 * it can end early.
 */
#include "vnamevalidator.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <QRegularExpression>
#include <QStringList>

#include <iterator>

namespace {

using K = VNameValidator::Kind;
using R = VNameValidator::Reason;

// One row of the table. A refused row leaves cleaned empty, and the loop compares it as well, so a
// refusal must hand back no half-cleaned text.
struct Case
{
    K kind;
    QString text;
    R reason;
    QString cleaned; // the usable form when accepted
};

// The text is read up to its first zero byte, so rows with a zero inside the name are joined from
// pieces with QChar(0) instead.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Every kind of outside name or path, with what it lets through, in which
// form, and why it refuses the rest.
TEST(NameValidator, EveryKindAcceptsItsNamesAndSaysWhyItRefusesTheRest)
{
    // The same flaw can get a different answer by kind. A doubled slash is folded in a
    // RelativePath ("a/./b//c.txt" gives "a/b/c.txt") but refused as Empty in a CachePath. In
    // "a/../../b.txt" the first ".." undoes "a" and the second would leave the root, hence
    // ClimbsOut, while a CachePath refuses "A/../x.doc" as DotName although it stays inside.
    const Case cases[] = {
        // One name in a folder.
        {K::FileName, S("Отчёт 2001"), R::None, S("Отчёт 2001")},
        {K::FileName, S(".hidden"), R::None, S(".hidden")},
        {K::FileName, QString(), R::Empty, {}},
        {K::FileName, S("a/b"), R::Forbidden, {}},
        {K::FileName, S(".."), R::DotName, {}},
        {K::FileName, S("a\tb"), R::Control, {}},
        // A document's name, as the server holds it.
        {K::DocumentFileName, S("Договор №7 «Альфа».docx"), R::None, S("Договор №7 «Альфа».docx")},
        {K::DocumentFileName, S(".bash_profile"), R::LeadingDot, {}},
        {K::DocumentFileName, S("Важный ★"), R::NotCp1251, {}},
        {K::DocumentFileName, S("nul.txt"), R::Reserved, {}},
        {K::DocumentFileName, S("   "), R::Empty, {}},
        // A path the server gives for below a root.
        {K::RelativePath, S("главы\\вторая\\глава.txt"), R::None, S("главы/вторая/глава.txt")},
        {K::RelativePath, S("a/./b//c.txt"), R::None, S("a/b/c.txt")},
        {K::RelativePath, S("a/../../b.txt"), R::ClimbsOut, {}},
        {K::RelativePath, S("/etc/passwd"), R::Absolute, {}},
        {K::RelativePath, S("C:\\Windows\\x.txt"), R::Absolute, {}},
        {K::RelativePath, S("ab:c"), R::Forbidden, {}},
        {K::RelativePath, S("./"), R::Empty, {}},
        {K::RelativePath, S("a") + QChar(0) + S("b"), R::Control, {}},
        {K::RelativePath, S("главы\nвторая\\глава.txt"), R::Control, {}},
        {K::RelativePath, S("a") + QChar(0x1B) + S("[2J/b.txt"), R::Control, {}},
        {K::RelativePath, S("a") + QChar(0x7F) + S("/b.txt"), R::Control, {}},
        // Paths below the cache folder, and what its index keeps.
        {K::CachePath, S("A/Отчёт.doc"), R::None, S("A/Отчёт.doc")},
        {K::CachePath, S("A//x.doc"), R::Empty, {}},
        {K::CachePath, S("A/../x.doc"), R::DotName, {}},
        {K::CachePath, S("/etc/x"), R::Absolute, {}},
        {K::CachePath, S("A/x:y"), R::Forbidden, {}},
        {K::CacheKey, S("B1/Отчёт.doc"), R::None, S("B1/Отчёт.doc")},
        {K::CacheKey, S("B1/Отчёт ★.doc"), R::NotCp1251, {}},
        {K::CacheKey, S("B1/"), R::Empty, {}},
        // The answer cache's files named from server data.
        {K::AnswerFileName, S("Виды документов.GVL"), R::None, S("Виды документов.GVL")},
        {K::AnswerFileName, S("a:b?.GVL"), R::None, S("a:b?.GVL")},
        {K::AnswerFileName, QString(201, QLatin1Char('x')), R::TooLong, {}},
        {K::AnswerFileName, S("..\\x.GVL"), R::Forbidden, {}},
        {K::AnswerFileName, S("."), R::DotName, {}},
        {K::AnswerFileName, S("a\nb"), R::Control, {}},
        // Local sockets of pipes and of a running copy.
        {K::SocketName, S("Tessivo_Client_Running_Архив"), R::None, S("Tessivo_Client_Running_Архив")},
        {K::SocketName, S("a\\b"), R::None, S("a\\b")},
        {K::SocketName, S("../x"), R::Forbidden, {}},
        {K::SocketName, S(".."), R::DotName, {}},
        {K::SocketName, QString(), R::Empty, {}},
        {K::SocketName, S("a") + QChar(0), R::Control, {}},
        // The program's work folder.
        {K::WorkFolder, S(" /home/ivanov/Работа/ "), R::None, S("/home/ivanov/Работа")},
        {K::WorkFolder, S("Работа"), R::NotAbsolute, {}},
        {K::WorkFolder, S("/"), R::RootOnly, {}},
        {K::WorkFolder, S("/a//b"), R::Empty, {}},
        {K::WorkFolder, S("/a/*"), R::Forbidden, {}},
        {K::WorkFolder, S(""), R::Empty, {}},
        // A document's working folder from the server or the user's typing.
        {K::DocumentFolder, S("/srv/общие//отдел/"), R::None, S("/srv/общие/отдел")},
        {K::DocumentFolder, S("/srv/a/../../etc"), R::ClimbsOut, {}},
        {K::DocumentFolder, S("/home/ivanov/.config/autostart"), R::HiddenFolder, {}},
        {K::DocumentFolder, S("C:\\Документы"), R::NotAbsolute, {}},
        {K::DocumentFolder, S("/srv/a\\b"), R::Forbidden, {}},
        {K::DocumentFolder, S("relative/folder"), R::NotAbsolute, {}},
    };
    for (const Case &c : cases) {
        // The rows share the same expectations, so without this trace a failure would not tell
        // which kind and text it came from.
        SCOPED_TRACE(std::string(VNameValidator::KindName(c.kind)) + ": " + c.text.toStdString());
        const VNameValidator::Verdict verdict = VNameValidator::Check(c.kind, c.text);
        EXPECT_EQ(verdict.reason, c.reason) << VNameValidator::ReasonName(verdict.reason);
        EXPECT_EQ(verdict.Accepted(), c.reason == R::None);
        EXPECT_EQ(verdict.cleaned, c.cleaned);
        // Accepts is the short form of Check and must not drift from it.
        EXPECT_EQ(VNameValidator::Accepts(c.kind, c.text), c.reason == R::None);
        // The layers below the application core hold names to the same rule.
        EXPECT_EQ(VFileNameRule::Check(c.kind, c.text), c.reason);
        // A refusal says why in Russian; an acceptance says nothing.
        EXPECT_EQ(verdict.userText.isEmpty(), c.reason == R::None) << verdict.userText.toStdString();
        if (!verdict.userText.isEmpty()) {
            // One Cyrillic letter is enough to match, so this proves the language of the text and
            // not its wording; the next test compares wordings.
            EXPECT_TRUE(verdict.userText.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))));
            // Kind names are the English words meant for the log, such as "cache key", and must
            // not leak into what the user reads.
            EXPECT_FALSE(verdict.userText.contains(QLatin1String(VNameValidator::KindName(c.kind))));
        }
    }
}

TEST(NameValidator, TheUserIsToldWhatIsWrongAndTheLogNamesTheKindAndReason)
{
    // The first row lists just the characters that cannot be stored: from "Отчет ★ 😀" remain "★😀",
    // without the blank between them. The emoji takes two UTF-16 units, so it must be reported as
    // a whole pair.
    const struct
    {
        K kind;
        QString text;
        QString userText;
    } cases[] = {
        {K::DocumentFileName, S("Отчет ★ 😀"),
         S("Название документа содержит символы, которые нельзя сохранить без искажения: ★😀")},
        {K::DocumentFileName, S("CON"), S("Название документа «CON» зарезервировано системой.")},
        {K::FileName, S("a|b"), S("Имя содержит запрещенные символы\n/ : ? \\ | * < > \"")},
        {K::RelativePath, S("a/../../b.txt"), S("Путь «a/../../b.txt» выходит за пределы своей папки.")},
        {K::DocumentFolder, S("/home/u/.config"), S("Путь «/home/u/.config» ведет в скрытую папку.")},
        {K::WorkFolder, S("Работа"), S("Путь «Работа» должен быть полным.")},
        {K::AnswerFileName, QString(300, QLatin1Char('x')), S("Имя слишком длинное.")},
    };
    // The handler is a plain function pointer, so its lambda can capture nothing and reaches the
    // list only because it is static.
    static QStringList logged;
    // A static list outlives the test, so lines from an earlier run in the same process are
    // dropped first.
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &context, const QString &message) {
            if (QLatin1String(context.category) == QLatin1String("tessivo.names"))
                logged.append(message);
        });
    // Unless asked for, a refusal is the caller's to show and the log stays quiet.
    VNameValidator::Check(K::DocumentFolder, QString());
    // Both calls are refusals, made before the filter rule is set, so the list must still be empty
    // after them.
    VNameValidator::Check(K::CacheKey, S("A/../x"));
    EXPECT_EQ(logged, QStringList());
    QLoggingCategory::setFilterRules(QStringLiteral("tessivo.names.info=true"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VNameValidator::Check(c.kind, c.text).userText, c.userText);
    }
    // This refusal comes last on purpose: the checks on logged.last() below look for its kind, its
    // reason and its text.
    VNameValidator::Check(K::CacheKey, S("A/../x"));
    // Rules and handler are put back before the ASSERT, which leaves the test at once when it
    // fails and would otherwise keep this handler installed for later tests.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    // Each of the seven rows is refused and logs one line, and the cache key adds one, which makes
    // eight. It also guards last(), which needs a list that is not empty.
    ASSERT_EQ(logged.size(), qsizetype(std::size(cases)) + 1);
    EXPECT_TRUE(logged.last().contains(QLatin1String("cache key"))) << logged.last().toStdString();
    EXPECT_TRUE(logged.last().contains(QLatin1String("dot name"))) << logged.last().toStdString();
    EXPECT_TRUE(logged.last().contains(QLatin1String("A/../x"))) << logged.last().toStdString();
}

} // namespace
