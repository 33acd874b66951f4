#pragma once

#include "vresizabledialog.h"

#include <functional>

class QCloseEvent;
class QHideEvent;

// Lets the file-type icon cache drop the icons it keeps for a list's image
// list when the dialog holding the list closes. The cache registers it at
// start-up; an empty function unregisters it.
using VListIconsForgetter = std::function<void(QWidget *list)>;
void SetListIconsForgetter(VListIconsForgetter forgetter);

// A resizable dialog with context help and an orderly close. F1 on a
// control pops up the string whose id is the control's id; the Help button
// (control id 9) opens the dialog's help topic. Before the dialog goes away,
// exactly once per opening, it stops and empties its embedded list and saves
// its placement.
class VHelpDialog : public VResizableDialog
{
    Q_OBJECT
public:
    explicit VHelpDialog(QWidget *parent = nullptr, int templateId = 0);
    ~VHelpDialog() override;

    // Search dialogs reset and enable their filter fields here.
    virtual void ResetFields() {}
    virtual void EnableFields(bool /*enable*/) {}
    // The close sequence; runs once per opening.
    virtual void PrepareClose();
    // The list embedded in the dialog (a window that takes messages), or none.
    virtual QWidget *GetEmbeddedList() const { return nullptr; }

    bool IsClosingDone() const { return m_closingDone; }

    static constexpr int kHelpButtonId = 9;

public slots:
    void accept() override;
    void reject() override;

protected:
    void OnInitDialog() override;
    // Reads and checks the dialog's fields before OK closes it; false keeps
    // the dialog open with everything as it was.
    virtual bool ValidateAndSave() { return true; }

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void OnHelpKey();

    bool m_closingDone = false;
};

// Pops up the string whose id is the control id near the control; false
// (and nothing shown) when the string table has none.
bool ShowControlHelpPopup(QWidget *control, int controlId);
// Pops up the help of `from` or of the nearest of its parents below `top`
// that has a control id (the edit inside a combo box has none of its own).
bool ShowHelpOfControlAt(QWidget *from, const QWidget *top);
// The text of the last help pop-up (the status line shows it too).
QString LastControlHelpText();
// Opens the help topic of a dialog template (0x20000 + id); nothing for 0.
void ShowHelpTopic(unsigned templateId, const QString &title = QString());
