#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The up-down control beside a number field: its two arrows (and the Up and
// Down keys in the field) step the number in the field within the range;
// the field itself takes digits only.
class VSpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit VSpinButton(QWidget *parent = nullptr);

    void SetBuddy(QLineEdit *buddy);
    QLineEdit *Buddy() const { return m_buddy; }
    // Also limits what the field takes.
    void SetRange(int minimum, int maximum);
    // The field's number within the range (an empty field reads as the least).
    int Value() const;
    void SetValue(int value);
    void StepBy(int steps);

    QToolButton *UpButton() const { return m_up; }
    QToolButton *DownButton() const { return m_down; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_buddy = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    int m_minimum = 0;
    int m_maximum = 100;
};
