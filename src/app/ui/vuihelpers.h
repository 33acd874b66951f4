#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;

// Small window helpers shared by the dialogs and lists of every subsystem.

// The program speaks Russian whatever the desktop's language: Russian
// becomes the default locale (dates, numbers, the file types' names) and
// Qt's own windows and buttons load their Russian texts. Returns the
// translator it installed (owned by the application), null when Qt's Russian
// texts are not installed.
class QTranslator;
QTranslator *InstallProgramLanguage();

// Brings a window above the others and gives it the focus.
void BringWindowToFront(QWidget *window);
// For a window just shown before work that holds the window thread: lets
// the window system show it and paints it, waiting a fifth of a second at
// most. The user's input waits for the event loop.
void PaintShownWindow(QWidget *window);
// Lets the event loop handle what is waiting (a few rounds), so a window
// stays responsive inside a long step.
void PumpMessages();
bool IsShiftPressed();
bool IsControlPressed();
bool IsAltPressed();
// Whether the user changed the text of a dialog's edit line; false when the
// dialog has no such control.
bool IsDlgItemModified(const QWidget *dialog, int id);
// Shows the menu at a point and hands the chosen command (0 for none) to
// send, as a window hands a menu command to its owner. Returns the command.
int TrackPopupMenuAndSend(QMenu *menu, const QPoint &globalPos, const std::function<void(int)> &send);

// Puts a text into an edit line so that it is seen from its first letter:
// setText leaves the cursor, and with it the visible part, at the end, and a
// name wider than the line would show only its tail.
void SetTextFromStart(QLineEdit *edit, const QString &text);
// "Рус" when the edit line ends in a Cyrillic letter, "LAT" otherwise; an
// empty edit leaves the label alone.
void ShowKeyboardLanguage(const QLineEdit *edit, QLabel *label);
// Fills an empty combo box with the ways a document can be delivered.
void FillDeliveryMethodCombo(QComboBox *combo);
// The user handle of the reference text kept as the selected item's data
// ("...-U<handle>-..."); false when nothing usable is selected.
bool GetComboSelectedUserRef(const QComboBox *combo, int32_t *handle);
// Validates a work folder typed into a dialog; on failure shows why (error
// icon) and answers false, so the dialog stays open.
bool DDV_WorkFolderPath(const QString &path);
// Shows "n из count" while a list fills (n = low word of index + 1), and
// nothing once the last item is reached.
void ShowItemPosition(QWidget *target, unsigned index, int count);
// The width a window needs for its title to be read whole in the title bar:
// the title in the bold face window managers draw it in, with room for the
// bar's icon and its buttons.
int TitleBarWidth(const QWidget *window);
