#pragma once

#include <QWidget>

class QDialog;
class QPushButton;

// The row of OK / Cancel / Help buttons at the foot of a dialog, laid out
// right-aligned by a layout: OK accepts and is the default button, Cancel
// rejects, Help opens the dialog's help topic. The buttons carry the control
// ids the dialogs have always had (1, 2 and the help button's 9).
class VDialogButtonRow : public QWidget
{
    Q_OBJECT
public:
    enum Button {
        Ok = 0x1,
        Cancel = 0x2,
        Help = 0x4,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    static constexpr int kButtonWidth = 86;
    static constexpr int kButtonHeight = 24;
    static constexpr int kSpacing = 8;

    // helpTopic is the dialog's template id; 0 leaves Help unconnected (a
    // dialog base may connect it by its id).
    explicit VDialogButtonRow(QDialog *dialog, Buttons buttons = Buttons(Ok | Cancel | Help), unsigned helpTopic = 0);

    // Puts the row into a dialog that places its controls by hand: the last
    // button's right edge at right, the row's top at top.
    void PlaceAt(int right, int top);

    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    QPushButton *HelpButton() const { return m_help; }

private:
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VDialogButtonRow::Buttons)
