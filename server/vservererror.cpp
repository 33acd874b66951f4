/*
 * Builds ready-made refusals, each pairing a code from VServerCode with its fixed Russian text and
 * returned by value, ready to throw.
 */
#include "vservererror.h"

VServerError VServerError::Missing()
{
    return {VServerCode::Missing, QStringLiteral("Объект не найден.")};
}

VServerError VServerError::TakenByOther()
{
    return {VServerCode::TakenByOther, QStringLiteral("Документ взят на редактирование другим пользователем.")};
}

VServerError VServerError::AccessDenied()
{
    return {VServerCode::AccessDenied, QStringLiteral("Недостаточно прав для выполнения операции.")};
}
