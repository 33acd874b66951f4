#pragma once

#include <QWidget>

// Controls carry the ids they have always had (dialog item ids, command ids
// of buttons). F1 help looks the id up in the string table, the dialog code
// finds its controls by it, and tests drive windows through it.

// Gives a control its id.
void SetControlId(QWidget *control, int id);
// The control's id; 0 when it has none.
int ControlId(const QWidget *control);
// The first descendant of parent with that id, or null.
QWidget *FindControl(const QWidget *parent, int id);

template <typename T>
T *FindControlAs(const QWidget *parent, int id)
{
    return qobject_cast<T *>(FindControl(parent, id));
}
