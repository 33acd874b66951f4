/*
 * Builds and runs the program's modal message box and the input box made from it. ShowMessageBox
 * and ShowInputBox fill a Params, and the constructor lays the whole box out once at a fixed size.
 * Clicks and Escape meet in OnCommand, which sets the result and ends exec, after which the caller
 * reads Result() and, for input, Answer(). The layout computed in Build is kept in a few members
 * that TextRect uses again for painting, so the two must agree. The font set through
 * SetMessageBoxFont is shared by the boxes built after it.
 */
#include "vdlgmessagebox.h"

#include "chelpwindow.h"
#include "vcontrolid.h"
#include "vmarkuprenderer.h"
#include "vmessagelog.h"
#include "veventsounds.h"
#include "vuihelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <optional>

namespace {

// Holds nothing until SetMessageBoxFont assigns through the returned reference. The static is
// created at the first call, so it does not depend on the order in which globals are constructed.
std::optional<QFont> &BoxFont()
{
    static std::optional<QFont> font;
    return font;
}

// The application font is looked up at each call and not stored, so a later change of it reaches
// the next box as long as no box font is set.
QFont EffectiveBoxFont()
{
    return BoxFont() ? *BoxFont() : QApplication::font();
}

// The picture of the icon bits; a plain box (no icon bits, or bits no
// icon has) shows none.
std::optional<QStyle::StandardPixmap> PictureForStyle(uint32_t style)
{
    switch (style & 0xF0) {
    case VMB::IconHand: return QStyle::SP_MessageBoxCritical;
    case VMB::IconQuestion: return QStyle::SP_MessageBoxQuestion;
    case VMB::IconExclamation: return QStyle::SP_MessageBoxWarning;
    case VMB::IconAsterisk: return QStyle::SP_MessageBoxInformation;
    default: return std::nullopt;
    }
}

// OnCommand handles OK, Cancel and Help before it asks this. A custom button needs one of those
// ids or one in these two ranges; with any other id its click leaves the box open.
bool ClosesBox(int id)
{
    return (id >= VMB::IdAbort && id <= VMB::IdNo) || (id >= VMB::IdYesAll && id <= 1005);
}

// Passes questions on to the free functions, with the active window as the parent. The leading ::
// is needed because the methods have the same names and would hide those functions. The 0 for the
// input box means an answer without a length limit.
class MessageBoxAnswerer final : public VAskUser
{
public:
    int ShowMessageBox(const QString &text, const QString &caption, uint32_t style, int defaultIndex,
                       const QList<VMessageBoxButton> &buttons, int helpId) override
    {
        return ::ShowMessageBox(QApplication::activeWindow(), text, caption, style, defaultIndex, buttons, helpId);
    }
    int ShowInputBox(const QString &caption, const QString &prompt, QString &answer, int helpId) override
    {
        return ::ShowInputBox(QApplication::activeWindow(), caption, prompt, answer, 0, helpId);
    }
};

} // namespace

namespace {

// Whether the program shows a window of its own the box can stand over.
bool ShowsAWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return window->isVisible() && !window->isMinimized() && window->windowType() != Qt::ToolTip
               && window->windowType() != Qt::Popup;
    });
}

} // namespace

// m_params is a copy, so the caller's Params need not outlive the constructor. m_answer starts as
// the initial answer, which is what Answer() returns when the box closes by anything but OK.
VDlgMessageBox::VDlgMessageBox(QWidget *parent, const Params &params)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_params(params)
    , m_answer(params.answer)
{
    // Asked before the program has a window (a second start's question, a
    // failed login), the box would open behind the windows of other programs
    // that hold the focus, and the start would seem to hang.
    if (!parent && !ShowsAWindow())
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Build();
}

// The low four bits of the style choose the set, and an unknown value gives a single OK. The list
// order is the order on screen and the one a default index counts in: with YesNo, index 1 is the
// No button. Within a set each label has its own access key, which is why some have the & before
// their second letter.
QList<VMessageBoxButton> VDlgMessageBox::ButtonsForStyle(uint32_t style, bool withHelp)
{
    QList<VMessageBoxButton> buttons;
    switch (style & 0xF) {
    case VMB::OkCancel:
        buttons = {{QStringLiteral("&Ok"), VMB::IdOk}, {QStringLiteral("&Отмена"), VMB::IdCancel}};
        break;
    case VMB::AbortRetryIgnore:
        buttons = {{QStringLiteral("П&рервать"), VMB::IdAbort},
                   {QStringLiteral("&Повторить"), VMB::IdRetry},
                   {QStringLiteral("&Отказаться"), VMB::IdIgnore}};
        break;
    case VMB::YesNoCancel:
        buttons = {{QStringLiteral("&Да"), VMB::IdYes},
                   {QStringLiteral("&Нет"), VMB::IdNo},
                   {QStringLiteral("&Отмена"), VMB::IdCancel}};
        break;
    case VMB::YesNo:
        buttons = {{QStringLiteral("&Да"), VMB::IdYes}, {QStringLiteral("&Нет"), VMB::IdNo}};
        break;
    case VMB::RetryCancel:
        buttons = {{QStringLiteral("&Повторить"), VMB::IdRetry}, {QStringLiteral("&Отмена"), VMB::IdCancel}};
        break;
    case VMB::YesAllNoAllCancel:
        buttons = {{QStringLiteral("&Да"), VMB::IdYes},
                   {QStringLiteral("Д&а для всех"), VMB::IdYesAll},
                   {QStringLiteral("&Нет"), VMB::IdNo},
                   {QStringLiteral("Н&ет для всех"), VMB::IdNoAll},
                   {QStringLiteral("&Отмена"), VMB::IdCancel}};
        break;
    default:
        buttons = {{QStringLiteral("&Ok"), VMB::IdOk}};
        break;
    }
    // Help goes last so that the default indexes of the other buttons do not shift.
    if (withHelp)
        buttons.append({QStringLiteral("&Помощь"), VMB::IdHelp});
    return buttons;
}

void VDlgMessageBox::Build()
{
    setWindowTitle(m_params.caption);
    const QFont font = EffectiveBoxFont();
    setFont(font);
    setSizeGripEnabled(false);

    // The caller's buttons take precedence over the style, even for an input box. Help is added
    // when there is a topic to show, so neither branch can leave the row empty.
    if (!m_params.buttons.isEmpty()) {
        m_buttons = m_params.buttons;
        if (m_params.helpId != 0)
            m_buttons.append({QStringLiteral("&Помощь"), VMB::IdHelp});
    } else {
        m_buttons = ButtonsForStyle(m_params.inputBox ? VMB::OkCancel : m_params.style, m_params.helpId != 0);
    }

    // The box is laid out from the height of the font, so it keeps its
    // proportions whatever font the user's desktop has.
    const QFontMetrics fm(font);
    const int u = fm.height();
    // Sizes are sixteenths of the font height. A height of 16 gives margins of 10, a button band
    // of 54 and buttons of 136 by 34; a height of 20 gives 12, 67 and 170 by 42.
    const int M = u * 10 / 16, V = M, G = M, X = M;
    const int T = u * 15 / 16;
    const int B = u * 54 / 16;
    // A caller's button text longer than the standard width widens every
    // button rather than being cut.
    int bw = u * 136 / 16;
    // The & marks are not drawn as characters, so they are left out of the measured width. With M
    // = 10, a label 120 pixels wide asks for 150 and so widens the whole row from 136.
    for (const VMessageBoxButton &b : m_buttons)
        bw = qMax(bw, fm.horizontalAdvance(QString(b.text).remove(u'&')) + 3 * M);
    const int bh = u * 34 / 16;
    const int E = qMax(fm.height() + fm.leading() + 17, QLineEdit().sizeHint().height());
    const int eg = u * 8 / 16;
    const int iw = 32, ih = 32;
    m_margin = M;
    m_buttonBand = B;
    m_iconWidth = iw;

    // The text width follows the screen of the parent, or the primary one without a parent. A
    // screen 1920 wide gives maxTextWidth 920 and minTextWidth 580, and with M = 10 a first
    // measuring width W of 858.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int S = screen ? screen->geometry().width() : 1024;
    const int maxTextWidth = S / 2 - 40;
    const int minTextWidth = qMin(S / 2, 580);
    const int W = qMax(maxTextWidth - 3 * M - iw, iw / 2);

    VMarkupRenderer renderer = VMarkupRenderer::Instance();
    renderer.SetBaseFont(font);
    const QSize measured = renderer.Draw(nullptr, QRect(0, 0, W, 1000), m_params.text, false);
    const int tw = qMax(measured.width(), minTextWidth);
    const int n = int(m_buttons.size());
    // n buttons have n - 1 gaps between them: three of 136 with gaps of 10 take 428.
    const int R = n * (bw + G) - G;
    // The wider of the text column and the button row decides. With M = 10 and a text width of 580
    // the first term is 692, while two standard buttons need only 352.
    const int wd = qMax(3 * M + iw + tw + 3 * M / 2 + 7 * M / 2, R + 2 * M + 3 * M / 2 + 7 * M / 2);

    // The text is drawn in the full width the box ends up with, which can be
    // wider than the width it was first measured in (a minimum text width, a
    // wide button row); its height comes from that final width, so the box
    // holds exactly the lines it shows.
    const int paintWidth = (wd - 2 * M) - (3 * M / 2 + M + iw);
    // The height that Draw returns counts lines, not pixels, so it is multiplied by the line
    // height.
    const int lines = renderer.Draw(nullptr, QRect(0, 0, paintWidth, 1000), m_params.text, false).height();
    const int th = lines * renderer.LineHeight();

    // Text lower than the icon is centred against the icon's height: one line of 16 beside 32
    // pixels starts 8 below T.
    m_textTop = ih > th ? T + (ih - th) / 2 : T;
    const int C = T + V + qMax(ih, th);
    // The band B holds a button (Bh) with a margin V above and below it; X
    // and 4V are the air between the text and the band.
    int hd = C + B + X + 4 * V;
    if (m_params.inputBox)
        hd += E + eg;
    // A single button is centred. Several are set to the right, 2M from the edge or less if the
    // row nearly fills the box: a width of 692 and a row of 282 start at 390 and end at 672.
    const int firstLeft = n == 1 ? (wd - R) / 2 : wd - R - qMin(2 * M, (wd - R) / 2);

    if (m_params.inputBox) {
        m_edit = new QLineEdit(this);
        SetControlId(m_edit, kEditId);
        m_edit->setGeometry(iw + 2 * M, C + eg + 3 * V, wd - iw - 4 * M, E);
        // The size counts a terminator, so 5 allows 4 characters. The limit is set before the
        // text, so a longer initial answer is cut when it is put into the line.
        if (m_params.answerSize > 0)
            m_edit->setMaxLength(m_params.answerSize - 1);
        m_edit->setText(m_answer);
    }

    // The label exists without a picture too, and the text column keeps its place beside it.
    m_animation = new QLabel(this);
    SetControlId(m_animation, kAnimationId);
    m_animation->setGeometry(10, 10, iw, ih);
    if (const std::optional<QStyle::StandardPixmap> picture = PictureForStyle(m_params.style))
        m_animation->setPixmap(style()->standardIcon(*picture, nullptr, this).pixmap(iw, ih));

    for (int i = 0; i < n; ++i) {
        const VMessageBoxButton &b = m_buttons[i];
        auto *button = new QPushButton(b.text, this);
        SetControlId(button, b.id);
        button->setGeometry(firstLeft + i * (bw + G), hd - B + V, bw, bh);
        // An index outside the row matches no button; m_defaultButton then stays null and
        // showEvent leaves the focus alone.
        if (i == m_params.defaultIndex) {
            button->setDefault(true);
            m_defaultButton = button;
        }
        // The id is captured by value because the lambda runs long after this loop has ended.
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    }
    setFixedSize(wd, hd);
}

// The left edge and the 2M on the right repeat the terms of paintWidth in Build. If only one of
// them changes, the text wraps at another width than the one its height was counted for.
QRect VDlgMessageBox::TextRect() const
{
    const int M = m_margin;
    return QRect(QPoint(3 * M / 2 + M + m_iconWidth, m_textTop), QPoint(width() - 2 * M, height() - m_buttonBand));
}

void VDlgMessageBox::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    VMarkupRenderer renderer = VMarkupRenderer::Instance();
    // This must be the font Build measured with, which it set on the dialog, or the lines would
    // break differently.
    renderer.SetBaseFont(font());
    renderer.Draw(&painter, TextRect(), m_params.text.isEmpty() ? QStringLiteral(" ") : m_params.text, true);
}

void VDlgMessageBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when the box is restored.
    // Going on would move a box the user has already placed.
    if (event->spontaneous())
        return;
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Centres over the owner's window while that is visible, otherwise in the usable area of the
    // screen.
    QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                             : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    raise();
    activateWindow();
    // The default button has the focus in both boxes, so Enter answers at
    // once; the input box's edit line is one click or Tab away.
    if (m_defaultButton)
        m_defaultButton->setFocus();
}

// Translates Cancel into an answer the button set can give: OK for a box with only OK, No for
// Yes/No. The other sets, Abort/Retry/Ignore included, and custom buttons report Cancel, so their
// callers must expect that id.
int VDlgMessageBox::EscapeResult() const
{
    if (!m_params.buttons.isEmpty())
        return VMB::IdCancel;
    switch (m_params.inputBox ? VMB::OkCancel : (m_params.style & 0xF)) {
    case VMB::Ok: return VMB::IdOk;
    case VMB::YesNo: return VMB::IdNo;
    default: return VMB::IdCancel;
    }
}

// Escape and the window's close button arrive here. Going through OnCommand gives them the same
// result as a Cancel button.
void VDlgMessageBox::reject()
{
    OnCommand(VMB::IdCancel);
}

// Takes clicks as well as reject(). m_result is set before done(), which ends exec. The edit line
// is read for OK alone, and Help opens the topic while the box stays open.
void VDlgMessageBox::OnCommand(int id)
{
    if (id == VMB::IdOk) {
        m_result = VMB::IdOk;
        if (m_edit)
            m_answer = m_edit->text();
        done(m_result);
    } else if (id == VMB::IdCancel) {
        m_result = EscapeResult();
        done(m_result);
    } else if (id == VMB::IdHelp) {
        WinHelp(quint32(m_params.helpId), kHelpContext, windowTitle());
    } else if (ClosesBox(id)) {
        m_result = id;
        done(m_result);
    }
}

QString MessageBeepSound(uint32_t style)
{
    switch (style & 0xF0) {
    case VMB::IconHand: return QStringLiteral("dialog-error");
    case VMB::IconQuestion: return QStringLiteral("window-question");
    case VMB::IconExclamation: return QStringLiteral("dialog-warning");
    case VMB::IconAsterisk: return QStringLiteral("dialog-information");
    default: return QStringLiteral("bell");
    }
}

void MessageBeep(uint32_t style)
{
    VEventSounds *sounds = VEventSounds::Instance();
    // The sound's name becomes the file name, so a style with IconHand plays dialog-error.oga.
    if (!sounds->PlayFile(QStringLiteral("/usr/share/sounds/freedesktop/stereo/%1.oga").arg(MessageBeepSound(style))))
        sounds->Beep();
}

// exec runs a nested event loop, so timers and other events are handled before this returns;
// callers must not count on their state standing still meanwhile.
int ShowMessageBox(QWidget *parent, const QString &text, const QString &caption, uint32_t style, int defaultIndex,
                   const QList<VMessageBoxButton> &buttons, int helpId, const QString &extraText, const QFont *font)
{
    // The font is not for this call alone: it stays set for later boxes.
    if (font)
        SetMessageBoxFont(*font);
    // Logged before the box opens, so the entry is there while the question still waits.
    LogMessageText(text);

    VDlgMessageBox::Params params;
    params.text = text.isEmpty() ? QStringLiteral(" ") : text;
    params.caption = caption.isEmpty() ? QStringLiteral("Внимание") : caption;
    params.style = style;
    params.defaultIndex = defaultIndex;
    params.buttons = buttons;
    params.helpId = helpId;
    params.extraText = extraText;

    MessageBeep(style);
    if (parent && parent->isEnabled())
        BringWindowToFront(parent->window());
    VDlgMessageBox box(parent, params);
    box.exec();
    return box.Result();
}

// Unlike ShowMessageBox, this plays no sound, logs nothing and takes an empty caption as it is.
int ShowInputBox(QWidget *parent, const QString &caption, const QString &prompt, QString &answer, int answerSize,
                 int helpId, const QString &extraText, const QFont *font)
{
    if (font)
        SetMessageBoxFont(*font);
    VDlgMessageBox::Params params;
    params.text = prompt.isEmpty() ? QStringLiteral(" ") : prompt;
    params.caption = caption;
    params.style = VMB::OkCancel;
    params.helpId = helpId;
    params.extraText = extraText;
    params.inputBox = true;
    params.answer = answer;
    params.answerSize = answerSize;

    // Without a parent the active window is brought forward, yet the box itself stays parentless.
    if (QWidget *main = parent ? parent->window() : QApplication::activeWindow())
        BringWindowToFront(main);
    VDlgMessageBox box(parent, params);
    box.exec();
    answer = box.Answer();
    // The edit line limits typed text only. After Cancel the answer is the caller's initial one,
    // which may be longer: with size 5, six characters are cut to 4.
    if (answerSize > 0 && answer.size() > answerSize - 1)
        answer.truncate(answerSize - 1);
    return box.Result();
}

// The font goes both to the boxes' own store and to the shared renderer. A box already open keeps
// the font it was built with.
void SetMessageBoxFont(const QFont &font)
{
    BoxFont() = font;
    VMarkupRenderer::Instance().SetBoxFont(font);
}

// Empty while no font has been set, even though boxes then use the application font.
std::optional<QFont> MessageBoxFont()
{
    return BoxFont();
}

void InstallMessageBoxAnswerer()
{
    // Static, because VAskUser is given a pointer that must stay valid after this function
    // returns. A second call installs the same object again.
    static MessageBoxAnswerer answerer;
    VAskUser::SetInstance(&answerer);
}
