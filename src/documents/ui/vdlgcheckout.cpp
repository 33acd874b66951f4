#include "vdlgcheckout.h"

#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vdatepicker.h"
#include "vdatetimetext.h"
#include "vdialogbuttonrow.h"
#include "vdocumenticons.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vservertime.h"
#include "vurl.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimeEdit>

#include <algorithm>

namespace {

// The intentions field keeps to the length the take record carries.
void LimitText(QPlainTextEdit *edit, int maxLength)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength] {
        const QString text = edit->toPlainText();
        if (text.size() <= maxLength)
            return;
        QTextCursor cursor = edit->textCursor();
        const int position = std::min<int>(cursor.position(), maxLength);
        QSignalBlocker block(edit);
        edit->setPlainText(text.left(maxLength));
        cursor = edit->textCursor();
        cursor.setPosition(position);
        edit->setTextCursor(cursor);
    });
}

// The picker's width that shows every date of the year in its format whole:
// the widest text of the twelve months, each on a day with a two-digit
// number, every weekday among them, measured as the edit measures the texts
// of its size hint (a space and the cursor besides), in a field with the
// calendar button.
int ReturnDateWidth(VDatePicker *picker)
{
    QDateTimeEdit *edit = picker->Edit();
    edit->ensurePolished();
    const QFontMetrics metrics(edit->font());
    const int year = QDate::currentDate().year();
    int text = 0;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 22; day <= 28; ++day) {
            const QDateTime value(QDate(year, month, day), QTime(12, 0));
            const QString shown = DateEditText(edit->displayFormat(), edit->locale(), value) + QLatin1Char(' ');
            text = std::max(text, metrics.horizontalAdvance(shown));
        }
    }
    QStyleOptionComboBox option;
    const QSize field = edit->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                        QSize(text + 2, edit->sizeHint().height()), edit);
    const int checkAndSpace = picker->sizeHint().width() - edit->sizeHint().width();
    return checkAndSpace + field.width();
}

} // namespace

VDlgCheckOut::VDlgCheckOut(const VDocumentRecord *document, VTakeRecord *take, QWidget *parent, const QDateTime &now)
    : VHelpDialog(parent, kTemplateId)
    , m_document(document)
    , m_take(take)
    , m_name(document ? document->GetName() : QString())
    , m_now(now.isValid() ? now : QDateTime::currentDateTime())
{
    setWindowTitle(QStringLiteral("Редактирование документа"));
    SetSizingBorder(false);

    // The date field holds the longest date of the user's format ("28 сент.
    // 2026 г." with the weekday before it): when the font needs more room
    // than the usual width, the dialog grows by the difference.
    constexpr int kDateWidth = 150;
    m_returnDate = new VDatePicker(this);
    m_returnDate->SetDisplayFormat(GetDatePickerFormat());
    const int dateWidth = std::max(kDateWidth, ReturnDateWidth(m_returnDate));
    const int extra = dateWidth - kDateWidth;

    m_icon = new QLabel(this);
    m_icon->setGeometry(12, 12, 32, 32);
    SetControlId(m_icon, kIconId);
    auto *name = new QLabel(m_name, this);
    name->setWordWrap(true);
    name->setTextFormat(Qt::PlainText);
    // A long name takes the lines it needs; everything below moves down by
    // the lines beyond the first two.
    const int nameHeight = std::max(32, name->heightForWidth(316 + extra));
    const int y = nameHeight - 32;
    name->setGeometry(52, 12, 316 + extra, nameHeight);
    SetControlId(name, kNameId);
    resize(380 + extra, 262 + y);

    auto *intentionsLabel = new QLabel(QStringLiteral("Намерения:"), this);
    intentionsLabel->setGeometry(12, 52 + y, 356 + extra, 18);
    m_intentions = new QPlainTextEdit(this);
    m_intentions->setGeometry(12, 72 + y, 356 + extra, 72);
    m_intentions->setTabChangesFocus(true);
    LimitText(m_intentions, kMaxIntentions);
    SetControlId(m_intentions, kIntentionsId);
    intentionsLabel->setBuddy(m_intentions);

    auto *returnLabel = new QLabel(QStringLiteral("Дата возврата:"), this);
    returnLabel->setGeometry(12, 154 + y, 110, 24);
    m_returnDate->setGeometry(124, 154 + y, dateWidth, 24);
    SetControlId(m_returnDate, kReturnDateId);
    returnLabel->setBuddy(m_returnDate->Edit());
    m_returnTime = new QTimeEdit(this);
    m_returnTime->setGeometry(282 + extra, 154 + y, 86, 24);
    m_returnTime->setDisplayFormat(QStringLiteral("H:mm"));
    SetControlId(m_returnTime, kReturnTimeId);

    m_viewOnlyBox = new QCheckBox(QStringLiteral("Только для просмотра"), this);
    m_viewOnlyBox->setGeometry(12, 190 + y, 356 + extra, 22);
    SetControlId(m_viewOnlyBox, kViewOnlyId);

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel | VDialogButtonRow::Help,
                                         kTemplateId);
    buttons->PlaceAt(368 + extra, 226 + y);

    m_returnDate->SetDateTime(m_now);
    m_returnTime->setTime(m_now.addSecs(3600).time());
    connect(m_returnDate->Check(), &QCheckBox::toggled, this, &VDlgCheckOut::OnReturnDateChanged);
    connect(m_returnDate->Edit(), &QDateTimeEdit::dateTimeChanged, this, &VDlgCheckOut::OnReturnDateChanged);
    OnReturnDateChanged();
    m_intentions->setFocus();
}

void VDlgCheckOut::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    if (m_document) {
        const VDocumentIconInfo info = DocumentIconInfo(*m_document);
        ShowDocumentIcon(2, &info, QString(), m_icon);
    }
    // Asked on behalf of another program: the user must see it.
    if (VClientContext::ExternalCommand()) {
        raise();
        activateWindow();
    }
}

void VDlgCheckOut::OnReturnDateChanged()
{
    m_returnTime->setEnabled(m_returnDate->HasDate());
}

bool VDlgCheckOut::ValidateAndSave()
{
    m_viewOnly = m_viewOnlyBox->isChecked() ? 1 : 0;
    if (!m_take)
        return true;
    VURL reference;
    reference.MakeDocument(m_document ? m_document->GetHDoc() : -1, 0);
    m_take->SetDocument(reference);
    m_take->SetIntentions(m_intentions->toPlainText().left(kMaxIntentions));
    m_take->SetTakeTime(VServerTime(QDateTime::currentDateTime()));
    if (m_returnDate->HasDate())
        m_take->SetPlannedReturn(
            VServerTime(VServerTime::MakeLocal(m_returnDate->DateTime().date(), m_returnTime->time())));
    else
        m_take->SetPlannedReturn(VServerTime());
    return true;
}
