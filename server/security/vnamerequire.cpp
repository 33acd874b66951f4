/*
 * Turns the problem found by the name and password rules into a thrown VServerError with Russian
 * and English texts; a normal return means the value was accepted.
 */
#include "vnamerequire.h"

#include "vservererror.h"

namespace VNameRules {

void RequireUserName(const QString &name)
{
    const Problem problem = UserNameProblem(name);
    if (problem != Problem::None)
        throw VServerError(VReplyCode::BadName, RussianText(problem, What::Name), EnglishText(problem, What::Name));
}

void RequirePassword(const QString &password)
{
    const Problem problem = PasswordProblem(password);
    if (problem != Problem::None)
        throw VServerError(VReplyCode::BadRequest, RussianText(problem, What::Password),
                           EnglishText(problem, What::Password));
}

} // namespace VNameRules
