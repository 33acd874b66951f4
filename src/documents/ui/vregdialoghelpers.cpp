/*
 * Sets the state of the controls for adding a document and handles the date, time and plain values
 * of a card. The control functions find their widgets by id and switch them according to the
 * source of the document. VCardTimePickers shows a stored moment or a blank one, with an event
 * filter that fills a blank pair on the first input. The value functions return the stored value
 * when the user has not changed what was shown, so opening and saving a card does not alter it.
 */
#include "vregdialoghelpers.h"

#include "vcontrolid.h"
#include "vstringtable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QStyle>

namespace {

using namespace VRegDialog;

// An id the dialog does not have is skipped, here as in Enable and Check, so the callers can name
// controls without testing for them first.
void Show(QWidget *dialog, int id, bool visible)
{
    if (QWidget *w = FindControl(dialog, id))
        w->setVisible(visible);
}

void Enable(QWidget *dialog, int id, bool enabled)
{
    if (QWidget *w = FindControl(dialog, id))
        w->setEnabled(enabled);
}

void Check(QWidget *dialog, int id, bool checked)
{
    if (auto *b = FindControlAs<QAbstractButton>(dialog, id))
        b->setChecked(checked);
}

// A missing combo box reads the same as an empty one, so callers cannot tell the two apart.
QString Text(QWidget *dialog, int id)
{
    if (auto *combo = FindControlAs<QComboBox>(dialog, id))
        return combo->currentText();
    return QString();
}

void ShowRow(QWidget *dialog, int combo, int browse, bool visible)
{
    Show(dialog, combo, visible);
    Show(dialog, browse, visible);
}

} // namespace

// Shows the row of the chosen source and hides the other two, then sets the options that depend on
// it. Call it again whenever the source changes.
void EnableAddDocumentControls(QWidget *dialog, int source, int32_t activeVersion)
{
    ShowRow(dialog, kFileCombo, kFileBrowse, source == FromFile);
    ShowRow(dialog, kTemplateCombo, kTemplateBrowse, source == FromTemplate);
    ShowRow(dialog, kStorageCombo, kStorageBrowse, source == FromStorage);
    if (source == FromFile) {
        Enable(dialog, kDeleteAfterAdd, true);
    } else {
        // The tick is removed before the box is disabled, so one set for a file does not stay on,
        // out of the user's reach, for another source.
        Check(dialog, kDeleteAfterAdd, false);
        Enable(dialog, kDeleteAfterAdd, false);
    }
    if (source == FromStorage) {
        // A storage document with active version 0 gets no working folder: tick, text and controls
        // are all cleared or disabled. With any other version the folder controls stay as they
        // are, because the return below skips the general rule.
        if (activeVersion == 0) {
            Check(dialog, kWorkFolderCheck, false);
            Enable(dialog, kWorkFolderCheck, false);
            if (auto *combo = FindControlAs<QComboBox>(dialog, kWorkFolderCombo))
                combo->setEditText(QString());
            Enable(dialog, kWorkFolderCombo, false);
            Enable(dialog, kWorkFolderBrowse, false);
        }
        return;
    }
    // The folder text decides the rest. With a folder entered, the combo box is enabled and the
    // box ticked. With none, both are off, but the check box and the browse button can still be
    // used to choose one.
    const bool hasFolder = !Text(dialog, kWorkFolderCombo).isEmpty();
    Enable(dialog, kWorkFolderCombo, hasFolder);
    Enable(dialog, kWorkFolderCheck, true);
    Check(dialog, kWorkFolderCheck, hasFolder);
    Enable(dialog, kWorkFolderBrowse, true);
}

// The place row is hidden and serves as a template: all three source rows are laid over its
// position. They can share it because EnableAddDocumentControls shows one at a time, so that
// function has to set the visibility. Without a source, everything that belongs to the choice is
// hidden and nothing is moved.
void ArrangeAddDocumentControls(QWidget *dialog, bool noSource)
{
    ShowRow(dialog, kPlaceCombo, kPlaceBrowse, false);
    if (noSource) {
        for (const int id : {kIcon, kRadioFile, kRadioTemplate, kRadioStorage, kFileCombo, kFileBrowse, kTemplateCombo,
                             kTemplateBrowse, kStorageCombo, kStorageBrowse, kDeleteAfterAdd})
            Show(dialog, id, false);
        return;
    }
    const QWidget *placeCombo = FindControl(dialog, kPlaceCombo);
    const QWidget *placeBrowse = FindControl(dialog, kPlaceBrowse);
    for (const int id : {kFileCombo, kTemplateCombo, kStorageCombo}) {
        if (QWidget *w = FindControl(dialog, id); w && placeCombo)
            w->setGeometry(placeCombo->geometry());
    }
    for (const int id : {kFileBrowse, kTemplateBrowse, kStorageBrowse}) {
        if (QWidget *w = FindControl(dialog, id); w && placeBrowse)
            w->setGeometry(placeBrowse->geometry());
    }
}

// Disables these controls and leaves their visibility alone. The storage combo box and its browse
// button are not touched.
void HideAddDocumentControls(QWidget *dialog)
{
    for (const int id : {kFileCombo, kFileBrowse, kTemplateCombo, kTemplateBrowse, kRadioFile, kRadioTemplate,
                         kRadioStorage})
        Enable(dialog, id, false);
}

void SetupAddDocumentButtons(QAbstractButton *workFolder, QAbstractButton *templateButton, QAbstractButton *storage,
                             QAbstractButton *file)
{
    QStyle *style = QApplication::style();
    const struct
    {
        QAbstractButton *button;
        QStyle::StandardPixmap picture;
        int tooltip;
    } buttons[] = {
        {workFolder, QStyle::SP_DirOpenIcon, 63512},
        {templateButton, QStyle::SP_FileDialogNewFolder, 63525},
        {storage, QStyle::SP_DriveHDIcon, 63520},
        {file, QStyle::SP_FileIcon, 63515},
    };
    for (const auto &b : buttons) {
        // A dialog may lack some of the buttons and pass null for them.
        if (!b.button)
            continue;
        b.button->setIcon(style->standardIcon(b.picture));
        b.button->setToolTip(LoadResString(b.tooltip));
        b.button->setText(QString());
    }
}

namespace {

// A blank pair of pickers shows no text; the first press of a key or a
// button in either gives both the present moment, as a fresh card would.
constexpr char kBlankProperty[] = "tessivoBlankMoment";
// Set on the date picker once a filler is attached, so showing a blank moment again does not
// install a second filter.
constexpr char kFillerProperty[] = "tessivoBlankMomentFiller";

// Ends the blank state of a pair of pickers at the first real input. It is a child of the date
// picker and goes away with it; the guarded pointers turn null if either picker is destroyed
// first. The blank state itself is a property of the date picker, which VCardTimePickers reads as
// well.
class VBlankMomentFiller : public QObject
{
public:
    VBlankMomentFiller(QDateEdit *date, QTimeEdit *time) : QObject(date), m_date(date), m_time(time)
    {
        // A date set by other means than the keys and the mouse ends the
        // blank as well.
        connect(date, &QDateEdit::dateChanged, this, [this](QDate day) {
            if (m_date && m_time && m_date->property(kBlankProperty).toBool() && day != m_date->minimumDate())
                Unblank(m_date, m_time);
        });
    }

    // Ends the blank state only. The pickers keep their minimum values until the caller sets a
    // date and a time.
    static void Unblank(QDateEdit *date, QTimeEdit *time)
    {
        date->setProperty(kBlankProperty, false);
        date->setSpecialValueText(QString());
        time->setSpecialValueText(QString());
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only what the user does counts; the pickers are not looked at for
        // anything else (they may be going away).
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::Wheel)
            return false;
        if (!m_date || !m_time || !m_date->property(kBlankProperty).toBool())
            return false;
        if (type == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Moving on, closing and the dialog's own shortcuts leave it blank.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return false;
            switch (key->key()) {
            case Qt::Key_Shift:
            case Qt::Key_Control:
            case Qt::Key_Alt:
            case Qt::Key_Meta:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return false;
            default: break;
            }
        }
        // Done before the date is set, so the dateChanged handler finds the pair no longer blank
        // and has nothing to do.
        Unblank(m_date, m_time);
        const QDateTime now = QDateTime::currentDateTime();
        m_date->setDate(now.date());
        // Seconds are dropped: 14:35:48 becomes 14:35:00.
        m_time->setTime(QTime(now.time().hour(), now.time().minute()));
        // The click that fills the pickers does nothing more (it would step
        // the day it just showed); a key goes on to edit it.
        return event->type() != QEvent::KeyPress;
    }

private:
    QPointer<QDateEdit> m_date;
    QPointer<QTimeEdit> m_time;
};

} // namespace

void VCardTimePickers::ShowLocal(const QDateTime &local)
{
    // The special text must go first. Otherwise a time of 00:00, the default minimum of a time
    // picker, would look blank.
    VBlankMomentFiller::Unblank(m_date, m_time);
    m_date->setDate(local.date());
    m_time->setTime(local.time());
    // Read back from the pickers and not taken from the argument, so Value() compares with what
    // they really hold, even if they adjusted it to their range.
    m_shownDate = m_date->date();
    m_shownTime = m_time->time();
}

void VCardTimePickers::Show(const VServerTime &stored)
{
    const QDateTime local = stored.IsValid() ? stored.GetLocalTime() : QDateTime();
    // A moment without a valid local time is kept as an empty one, and the pickers then start
    // blank.
    m_stored = local.isValid() ? stored : VServerTime();
    m_keep = true;
    if (local.isValid()) {
        ShowLocal(local);
        return;
    }
    if (!m_date->property(kFillerProperty).toBool()) {
        auto *filler = new VBlankMomentFiller(m_date, m_time);
        // A click lands on the text field inside a picker, a key on the
        // picker itself.
        for (QWidget *picker : {static_cast<QWidget *>(m_date), static_cast<QWidget *>(m_time)}) {
            picker->installEventFilter(filler);
            if (auto *text = picker->findChild<QLineEdit *>())
                text->installEventFilter(filler);
        }
        m_date->setProperty(kFillerProperty, true);
    }
    // The special text shows while the picker stands at its minimum.
    m_date->setSpecialValueText(QStringLiteral(" "));
    m_time->setSpecialValueText(QStringLiteral(" "));
    // The blank mark is set after the minimum values. Set earlier, it would already be on while
    // the pickers are still changing.
    m_date->setDate(m_date->minimumDate());
    m_time->setTime(m_time->minimumTime());
    m_date->setProperty(kBlankProperty, true);
    m_shownDate = m_date->date();
    m_shownTime = m_time->time();
}

// Clearing m_keep makes Value() build a moment from the pickers even if they are untouched.
// Otherwise, with emptyStays set, it would return the empty stored one.
void VCardTimePickers::ShowNow()
{
    ShowLocal(QDateTime::currentDateTime());
    m_stored = VServerTime();
    m_keep = false;
}

bool VCardTimePickers::IsBlank() const
{
    return m_date && m_date->property(kBlankProperty).toBool();
}

// Blank pickers give an empty moment. If date, hour and minute are as shown, the stored moment
// itself is returned, so one of 14:35:48 does not lose its seconds. An unchanged pair with nothing
// stored stays empty only if emptyStays is set; in the other cases the moment is built from the
// pickers as local time.
VServerTime VCardTimePickers::Value(bool emptyStays) const
{
    if (IsBlank())
        return VServerTime();
    const QTime shown = m_time->time();
    const bool unchanged = m_date->date() == m_shownDate && shown.hour() == m_shownTime.hour() &&
                           shown.minute() == m_shownTime.minute();
    if (m_keep && unchanged && (m_stored.IsValid() || emptyStays))
        return m_stored;
    return VServerTime(VServerTime::MakeLocal(m_date->date(), shown));
}

// An untouched field returns the stored text with its outer spaces; an edited one is trimmed. With
// " A1 " stored, showing " A1 " gives it back whole, while " A2 " gives "A2".
QString CardFieldValue(const QString &shown, const QString &stored)
{
    return shown == stored ? stored : shown.trimmed();
}

// Covers a stored number that is shown as another one. Opened as 0 with -1 stored, an untouched 0
// gives back -1, while 5 gives 5. Changing the number and then returning to 0 also gives -1.
int32_t CardNumberValue(int32_t shown, int32_t opened, int32_t stored)
{
    return shown == opened ? stored : shown;
}
