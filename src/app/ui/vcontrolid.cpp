/*
 * Stores a numeric id on a widget as a dynamic property and searches descendants for it.
 */
#include "vcontrolid.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kProperty[] = "tessivoControlId";
}

void SetControlId(QWidget *control, int id)
{
    if (control)
        control->setProperty(kProperty, id);
}

int ControlId(const QWidget *control)
{
    return control ? control->property(kProperty).toInt() : 0;
}

QWidget *FindControl(const QWidget *parent, int id)
{
    // Zero also means "no id", so searching for it would match the first unnumbered child.
    if (!parent || id == 0)
        return nullptr;
    const QList<QWidget *> children = parent->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (ControlId(child) == id)
            return child;
    }
    return nullptr;
}
