/*
 * Puts the two server key decisions to the user as Yes/No questions and turns the answer into a
 * bool. Only the Yes button gives true, so any other result of the question leaves the key
 * untrusted. Nothing is stored here; the caller acts on the answer.
 */
#include "vserverkeyquestion.h"

#include "vaskuser.h"

bool VServerKeyQuestion::TrustFirstKey(const QString &profile, const QString &fingerprint)
{
    const QString text =
        QStringLiteral("Подключение «%1» впервые связывается с этим сервером.\n\nОтпечаток ключа сервера:\n%2\n\n"
                       "Сверьте его с отпечатком, который сообщил администратор сервера. Доверять этому ключу?")
            .arg(profile, fingerprint);
    // The last argument is the index of the default button: 0 here, 1 in AcceptChangedKey.
    return AskUser(text, QStringLiteral("Ключ сервера"), VMB::YesNo | VMB::IconQuestion, 0) == VMB::IdYes;
}

bool VServerKeyQuestion::AcceptChangedKey(const QString &profile, const QString &pinned, const QString &offered)
{
    const QString text =
        QStringLiteral("ВНИМАНИЕ: ключ сервера подключения «%1» изменился.\n\nЗапомненный отпечаток:\n%2\n"
                       "Предъявленный отпечаток:\n%3\n\nВозможно, соединение перехвачено. Принимайте новый ключ, "
                       "только если администратор сервера подтвердил его замену. Принять новый ключ?")
            .arg(profile, pinned, offered);
    // The second button (No) is the default: Enter keeps the old key.
    return AskUser(text, QStringLiteral("Ключ сервера"), VMB::YesNo | VMB::IconExclamation, 1) == VMB::IdYes;
}
