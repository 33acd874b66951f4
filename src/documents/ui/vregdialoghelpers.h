#pragma once

#include "vservertime.h"

#include <QDate>
#include <QTime>

#include <cstdint>

class QAbstractButton;
class QLineEdit;
class QDateEdit;
class QTimeEdit;
class QWidget;

// Helpers the document registration dialogs share. They find the controls
// by their ids.
namespace VRegDialog {
inline constexpr int kIcon = 1006;
inline constexpr int kRadioFile = 3013;
inline constexpr int kRadioTemplate = 3014;
inline constexpr int kRadioStorage = 3015;
inline constexpr int kFileCombo = 3186, kFileBrowse = 3064;
inline constexpr int kTemplateCombo = 3193, kTemplateBrowse = 3073;
inline constexpr int kStorageCombo = 3190, kStorageBrowse = 3069;
inline constexpr int kPlaceCombo = 3195, kPlaceBrowse = 3075;
inline constexpr int kWorkFolderCheck = 3609;
inline constexpr int kWorkFolderCombo = 3194, kWorkFolderBrowse = 3074;
inline constexpr int kDeleteAfterAdd = 3240;

// Where the document comes from.
enum Source { FromFile = 0, FromTemplate = 1, FromStorage = 2 };
} // namespace VRegDialog

// Shows the row of the source and hides the other two; the working-folder
// controls follow (see the .cpp).
void EnableAddDocumentControls(QWidget *dialog, int source, int32_t activeVersion);
// Hides the placeholder row; with noSource also the icon, the radio buttons,
// the three rows and "delete after adding"; otherwise the three rows share
// the placeholder's place.
void ArrangeAddDocumentControls(QWidget *dialog, bool noSource);
// Disables the file and template rows and the three radio buttons.
void HideAddDocumentControls(QWidget *dialog);
// The pictures and tooltips of the four browse buttons.
void SetupAddDocumentButtons(QAbstractButton *workFolder, QAbstractButton *templateButton,
                             QAbstractButton *storage, QAbstractButton *file);

// A date picker and a time picker beside it over one stored moment of a
// card. They show the moment to the minute, or stand blank when none is
// stored (a card never shows a date that is not on record); a blank pair
// takes the present moment only when the user reaches into it. While they
// still show what they opened with, the stored moment goes back as it was,
// with its seconds, so a card stored again without a change to its dates
// keeps them.
class VCardTimePickers
{
public:
    VCardTimePickers() = default;
    VCardTimePickers(QDateEdit *date, QTimeEdit *time) : m_date(date), m_time(time) {}

    // Shows the stored moment, or blank pickers when it is not valid.
    void Show(const VServerTime &stored);
    // Shows the present moment; nothing stored is kept.
    void ShowNow();
    // True while the pickers stand blank.
    bool IsBlank() const;
    // What goes back: nothing while they stand blank; the stored moment while
    // the pickers show what they opened with (an empty one only when
    // emptyStays), else what they show.
    VServerTime Value(bool emptyStays = true) const;

private:
    void ShowLocal(const QDateTime &local);

    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    VServerTime m_stored;
    bool m_keep = false;
    QDate m_shownDate;
    QTime m_shownTime;
};

// The text of a card's field as it goes back: a value shown as it was read
// goes back exactly so, blanks and all; what the user typed loses the blanks
// at its ends.
QString CardFieldValue(const QString &shown, const QString &stored);
// A number of a card as it goes back: the stored number (which the field may
// not be able to show, such as -1 pages) while the field still shows what it
// opened with.
int32_t CardNumberValue(int32_t shown, int32_t opened, int32_t stored);
