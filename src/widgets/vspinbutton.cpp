/*
 * Steps a number that lives only in the text of the buddy field, within a range kept here. Arrow
 * clicks and the Up and Down keys, caught by an event filter on the field, both end in StepBy,
 * which reads through Value and writes through SetValue.
 */
#include "vspinbutton.h"

#include <QEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

VSpinButton::VSpinButton(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {m_up, m_down}) {
        // Holding an arrow repeats its click, and without a focus policy the click leaves the
        // focus in the field.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void VSpinButton::SetBuddy(QLineEdit *buddy)
{
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (!m_buddy)
        return;
    m_buddy->installEventFilter(this);
    // A new field has no validator for the current range yet.
    SetRange(m_minimum, m_maximum);
}

void VSpinButton::SetRange(int minimum, int maximum)
{
    // Swapped bounds are put in order: (100, 0) becomes 0 to 100.
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    if (m_buddy)
        m_buddy->setValidator(new QIntValidator(m_minimum, m_maximum, m_buddy));
}

int VSpinButton::Value() const
{
    if (!m_buddy)
        return m_minimum;
    bool ok = false;
    // The wide type lets a number beyond int be clamped instead of failing to parse.
    const qlonglong value = m_buddy->text().trimmed().toLongLong(&ok);
    if (!ok)
        return m_minimum;
    return int(std::clamp<qlonglong>(value, m_minimum, m_maximum));
}

void VSpinButton::SetValue(int value)
{
    if (m_buddy)
        m_buddy->setText(QString::number(std::clamp(value, m_minimum, m_maximum)));
}

void VSpinButton::StepBy(int steps)
{
    if (!m_buddy || !isEnabled())
        return;
    // The sum is made in 64 bits, so a step at the limit of int cannot overflow.
    const qlonglong next = qlonglong(Value()) + steps;
    SetValue(int(std::clamp<qlonglong>(next, m_minimum, m_maximum)));
    // setText clears the modified flag, so it is set again to count as a user's edit.
    m_buddy->setModified(true);
}

bool VSpinButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBy(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VSpinButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
