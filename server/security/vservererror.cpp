/*
 * Builds the common refusals as ready-made errors of a reply code and a Russian text; without an
 * English one, EnglishText() returns the Russian.
 */
#include "vservererror.h"

VServerError VServerError::Missing()
{
    return {VReplyCode::Missing, QStringLiteral("Объект не найден.")};
}

VServerError VServerError::TakenByOther()
{
    return {VReplyCode::TakenByOther, QStringLiteral("Документ взят на редактирование другим пользователем.")};
}

VServerError VServerError::AccessDenied()
{
    return {VReplyCode::AccessDenied, QStringLiteral("Недостаточно прав для выполнения операции.")};
}
