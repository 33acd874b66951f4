#pragma once

#include "vservertime.h"

#include <QDate>
#include <QTime>

#include <cstdint>

class QAbstractButton;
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
// card. They show the moment to the minute (the present moment when none is
// stored); while they still show what they opened with, the stored moment
// goes back as it was, with its seconds, so a card stored again without a
// change to its dates keeps them.
class VCardTimePickers
{
public:
    VCardTimePickers() = default;
    VCardTimePickers(QDateEdit *date, QTimeEdit *time) : m_date(date), m_time(time) {}

    // Shows the stored moment, or the present one when it is not valid.
    void Show(const VServerTime &stored);
    // Shows the present moment; nothing stored is kept.
    void ShowNow();
    // What goes back: the stored moment while the pickers show what they
    // opened with (an empty one only when emptyStays), else what they show.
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
