/*
 * Shows the program's version, opens the web page or a prepared support letter, and plays a hidden
 * tune with an animation. The constructor places the controls by hand and makes the one timer that
 * drives both forms of the animation. A Shift-click on the hidden spot raises a counter, and
 * StartAnimation picks a sweep or a still picture from it; the frames appear on an overlay label
 * above the controls. StopAnimation is the common end, reached from the timer, a restart and done.
 * The letter combines the stored version text with data asked from the server at that moment.
 */
#include "vdlgabout.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "veventsounds.h"
#include "vcontrolid.h"
#include "vprogramcaption.h"
#include "vrunprogram.h"
#include "vserverqueries.h"
#include "vserversession.h"
#include "vuserrecords.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QDir>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kWebSite = QStringLiteral("http://www.orvant.ru/tessivo/");
const QString kSupportAddress = QStringLiteral("support@orvant.ru");
const QString kSupportName = QStringLiteral("Служба поддержки Tessivo");

QString TimeText(const VSystemTime &time)
{
    // Minutes, seconds, day and month are padded to two digits, the hour is not: "9:05:07
    // 03.02.2026 г.".
    return QString::asprintf("%d:%02d:%02d   %d.%02d.%04d г.", time.GetHour(), time.GetMinute(), time.GetSecond(),
                             time.GetDay(), time.GetMonth(), time.GetYear());
}

QPixmap Picture(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0.0, QColor(24, 64, 112));
    gradient.setColorAt(1.0, QColor(78, 130, 186));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(QColor(220, 232, 245));
    // Three overlapping frames, each 7 pixels right of and above the one before: their corners are
    // at (18, 22), (25, 15) and (32, 8).
    for (int i = 0; i < 3; ++i)
        painter.drawRect(QRect(18 + i * 7, 22 - i * 7, 44, 58));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.drawText(pixmap.rect().adjusted(0, 0, 0, -10), Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Tessivo"));
    return pixmap;
}

// A picture button of the dialog: a letter on a round face.
QIcon ButtonIcon(const QString &letter, const QColor &colour)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, 22, 22));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// The picture of the hidden spot (bitmap 131): the program's mark in white
// and gold.
QPixmap HiddenPicture()
{
    QPixmap pixmap(120, 72);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(230, 190, 60), 3));
    painter.drawRoundedRect(QRectF(3, 3, 114, 66), 8, 8);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Tessivo"));
    return pixmap;
}

// The desktop's players take a file: the tune is written once per run into
// the temporary folder and removed when the program ends.
QString HiddenTuneFile()
{
    static std::unique_ptr<QTemporaryFile> file;
    if (!file) {
        auto written = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tessivo-tune-XXXXXX.wav"));
        // The data is flushed because the player opens the file by name and would miss bytes still
        // in the buffer.
        if (!written->open() || written->write(VDlgAbout::HiddenTune()) < 0 || !written->flush())
            return QString();
        // Kept only after a complete write, so a failed attempt leaves the pointer null and the
        // next call tries again.
        file = std::move(written);
    }
    return file->fileName();
}

// Width of the moving band and its advance per timer tick, both in pixels, then the time the still
// picture stays, in milliseconds.
constexpr int kSweepBand = 32;
constexpr int kSweepStep = 2;
constexpr int kHoldMs = 3000;

} // namespace

QByteArray VDlgAbout::HiddenTune()
{
    constexpr int kRate = 11025;
    constexpr int kChannels = 2;
    constexpr uint32_t kDataBytes = 33812;
    // One frame is one byte for each channel, so 33812 data bytes make 16906 frames.
    constexpr int kFrames = int(kDataBytes / kChannels);
    QByteArray wave;
    // Wave files store numbers low byte first; splitting them by hand gives that order on any
    // processor.
    const auto put16 = [&wave](uint16_t v) { wave.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](uint32_t v) {
        put16(uint16_t(v & 0xFFFF));
        put16(uint16_t(v >> 16));
    };
    wave.append("RIFF");
    // The size counts what follows this field: 36 header bytes (4 for "WAVE", 24 for the format
    // chunk, 8 for the data chunk's header) plus the samples, 33848 in all.
    put32(36 + kDataBytes);
    wave.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(kChannels);
    put32(kRate);
    // Bytes per second, then bytes per frame. With one byte per sample these are 22050 and 2.
    put32(kRate * kChannels);
    put16(kChannels);
    put16(8);
    wave.append("data");
    put32(kDataBytes);
    // Four rising notes, each fading out; the right channel a little softer.
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    // Rounded up so that the note index stays within the array: 16906 / 4 + 1 = 4227, and the last
    // frame gives 16905 / 4227 = 3.
    const int noteFrames = kFrames / 4 + 1;
    for (int i = 0; i < kFrames; ++i) {
        const int note = i / noteFrames;
        const double t = double(i % noteFrames) / kRate;
        // Time restarts with each note, so every note begins at full strength and decays. The
        // amplitude of 90 around the midpoint 128 keeps samples within 38..218, inside an unsigned
        // byte.
        const double level = 90.0 * std::exp(-4.0 * t) * std::sin(2 * M_PI * notes[note] * t);
        wave.append(char(uint8_t(std::lround(128 + level))));
        wave.append(char(uint8_t(std::lround(128 + level * 0.8))));
    }
    return wave;
}

namespace {

QString VersionTextOf(const QString &caption)
{
    return QStringLiteral("\r\n\r\nКлиент\r\n%1\r\n(15 октября 2004г.)").arg(caption);
}

} // namespace

QString AboutProgramText()
{
    // Dropping the empty parts removes the leading blank lines, so the joined text starts with its
    // first word.
    return VersionTextOf(LoadProgramCaption()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(u' ');
}

VDlgAbout::VDlgAbout(QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
{
    setWindowTitle(QStringLiteral("О Программе..."));
    SetSizingBorder(false);
    resize(380, 200);
    m_versionText = VersionTextOf(LoadProgramCaption());

    auto *picture = new QLabel(this);
    picture->setGeometry(12, 12, 110, 140);
    picture->setPixmap(Picture(picture->size()));
    SetControlId(picture, kPictureId);

    // The label gets plain line feeds, while m_versionText keeps its CR LF pairs for the support
    // letter.
    m_version = new QLabel(QString(m_versionText).remove(QLatin1Char('\r')), this);
    m_version->setGeometry(132, 12, 236, 110);
    m_version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetControlId(m_version, kVersionId);

    m_credits = new QPlainTextEdit(this);
    // The credits take exactly the version label's place, so ShowCredits only has to hide one and
    // show the other.
    m_credits->setGeometry(m_version->geometry());
    m_credits->setReadOnly(true);
    m_credits->setPlainText(QStringLiteral("Tessivo: клиент и сервер электронного архива документов.\n\n"
                                           "Программу создали разработчики Orvant.\n\n"
                                           "Спасибо всем, кто испытывал первые версии и присылал "
                                           "свои замечания."));
    m_credits->hide();
    SetControlId(m_credits, kCreditsId);

    const auto pictureButton = [this](const QString &letter, const QColor &colour, int left, const QString &tip,
                                      int id) {
        auto *button = new QPushButton(this);
        button->setIcon(ButtonIcon(letter, colour));
        button->setIconSize(QSize(24, 24));
        button->setGeometry(left, 132, 34, 34);
        button->setToolTip(tip);
        // Enter belongs to "Ok", wherever the focus is.
        button->setAutoDefault(false);
        SetControlId(button, id);
        return button;
    };
    QPushButton *web =
        pictureButton(QStringLiteral("W"), QColor(40, 110, 200), 132, QStringLiteral("Web-сайт Tessivo"), kWebSiteId);
    QPushButton *support = pictureButton(QStringLiteral("?"), QColor(200, 120, 20), 172,
                                         QStringLiteral("Техническая поддержка"), kSupportId);

    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setGeometry(282, 132, 86, 24);
    ok->setDefault(true);
    SetControlId(ok, 1);
    // The box opens with the focus on "Ok", not on the first picture button.
    ok->setFocus(Qt::OtherFocusReason);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    help->setGeometry(282, 162, 86, 24);
    SetControlId(help, kHelpButtonId);

    // Created before any button or mouse handler can run, since StopAnimation uses the timer
    // without a null check.
    m_animation = new QTimer(this);
    connect(m_animation, &QTimer::timeout, this, &VDlgAbout::NextAnimationStep);

    connect(ok, &QPushButton::clicked, this, &VDlgAbout::accept);
    connect(web, &QPushButton::clicked, this, &VDlgAbout::OnWebSite);
    connect(support, &QPushButton::clicked, this, &VDlgAbout::OnSupportMail);
}

bool VDlgAbout::CreditsShown() const
{
    // Follows real visibility, so it is also false while the dialog itself is hidden.
    return m_credits->isVisible();
}

void VDlgAbout::accept()
{
    // The keyboard is read at the moment of the call, so this applies to each path into accept,
    // including the end of OnSupportMail.
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
        ShowCredits();
        return;
    }
    VHelpDialog::accept();
}

void VDlgAbout::done(int result)
{
    // QDialog finishes both accept and reject through done, so stopping here covers either way of
    // closing.
    StopAnimation();
    VHelpDialog::done(result);
}

void VDlgAbout::mousePressEvent(QMouseEvent *event)
{
    // The spot covers x 42..44 and y 46..48 and lies over the picture label. A label without text
    // interaction ignores the press, so it travels on to the dialog in the dialog's coordinates.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)
        && kHiddenSpot.contains(event->position().toPoint())) {
        // Errors of the sound are of no interest: the box goes on without it.
        const QString tune = HiddenTuneFile();
        if (!tune.isEmpty())
            VEventSounds::Instance()->PlayFile(tune);
        // Raised before the start, because StartAnimation chooses its form from the new count.
        ++m_clickCount;
        StartAnimation();
    }
    VHelpDialog::mousePressEvent(event);
}

bool VDlgAbout::AnimationRunning() const
{
    return m_animation->isActive();
}

bool VDlgAbout::PictureHeld() const
{
    return AnimationRunning() && m_holding;
}

void VDlgAbout::StartAnimation()
{
    // Hides the overlay of a running animation first; otherwise grab() would capture it as part of
    // the box.
    StopAnimation();
    const QPixmap mark = HiddenPicture();
    if (mark.isNull() || width() <= 0 || height() <= 0)
        return;
    m_snapshot = grab();
    // The mark is centred on a black pixmap of the box's full size, so a band can be copied from
    // the same coordinates it is drawn at.
    m_picture = QPixmap(size());
    m_picture.fill(Qt::black);
    {
        QPainter painter(&m_picture);
        painter.drawPixmap((width() - mark.width()) / 2, (height() - mark.height()) / 2, mark);
    }
    if (!m_screen) {
        m_screen = new QLabel(this);
        // Clicks pass through the overlay to the controls and the hidden spot, so the box stays
        // usable and another Shift-click can restart the animation.
        m_screen->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_screen->setGeometry(rect());
    m_screen->raise();
    // Clicks 3, 6, 9 and so on hold the whole picture; the others sweep a band across.
    m_holding = m_clickCount % 3 == 0;
    if (m_holding) {
        m_screen->setPixmap(m_picture);
        m_screen->show();
        m_animation->setSingleShot(true);
        m_animation->start(kHoldMs);
        return;
    }
    // The band starts just outside the left edge, so the first frame is the bare snapshot and the
    // band then slides in 2 pixels at a time.
    m_sweep = -kSweepBand;
    m_animation->setSingleShot(false);
    m_animation->start(1);
    NextAnimationStep();
}

void VDlgAbout::NextAnimationStep()
{
    // A held picture ends at its single timeout. In a box 380 wide the sweep draws positions -32
    // to 380 and stops when the next tick finds 382.
    if (m_holding || m_sweep > width()) {
        StopAnimation();
        return;
    }
    // The snapshot with one band of the picture copied in.
    QPixmap work = m_snapshot;
    // The band is clipped to the box: at position 360 it runs from 360 to 380, so 20 of its 32
    // pixels are drawn.
    const int left = std::max(m_sweep, 0);
    const int right = std::min(m_sweep + kSweepBand, width());
    if (right > left) {
        QPainter painter(&work);
        const QRect band(left, 0, right - left, height());
        painter.drawPixmap(band, m_picture, band);
    }
    m_screen->setPixmap(work);
    m_screen->show();
    m_sweep += kSweepStep;
}

void VDlgAbout::StopAnimation()
{
    m_animation->stop();
    m_holding = false;
    // The overlay does not exist until the first animation, yet done calls this on every close.
    if (m_screen)
        m_screen->hide();
    m_snapshot = QPixmap();
    m_picture = QPixmap();
}

void VDlgAbout::ShowCredits()
{
    m_version->hide();
    m_credits->show();
}

void VDlgAbout::OnWebSite()
{
    if (!QDesktopServices::openUrl(QUrl(kWebSite)))
        AskUser(NoAssociatedProgramText(), QString(), VMB::Ok | VMB::IconHand);
}

QString VDlgAbout::GetServerInfoText()
{
    WaitCursor wait;
    VBusyIndicator busy(QStringLiteral("Сбор данных..."));
    QString serverTime;
    QString version;
    if (VServerSession *session = VClientContext::CurrentSession()) {
        VServerInfoRecord info;
        VRequestStatus status;
        // The two requests are independent: if the time fails, the version is still asked for.
        // Without a session both strings stay empty and their places in the text are blank.
        if (session->GetServerInfo(info, status))
            serverTime = TimeText(info.GetServerTime());
        VRequestStatus versionStatus;
        GetServerVersionText(version, versionStatus);
    }
    // The strings are put in by one call, so a percent sign inside the server's version is not
    // taken for another placeholder.
    return QStringLiteral("Информация о сервере:\nВремя на сервере: %1\n%2\n\nДата: %3\n")
        .arg(serverTime, version, TimeText(VSystemTime::CurrentLocal()));
}

void VDlgAbout::OnSupportMail()
{
    const QString body = QStringLiteral("Регистрационный номер комплекта: _ _ _\n\n\n Пользователь (Ф.И.О): _ _ _\n\n\n "
                                        "Конфигурация компьютера: _ _ _\n\n\nВопрос: _ _ _\n\n\n\n\n Информация о "
                                        "программе:%1\n\n%2")
                             .arg(m_versionText, GetServerInfoText());
    // The user's mail program shows the letter for editing before it goes,
    // addressed to the support service by its name.
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    QUrl mail(QStringLiteral("mailto:")
                  + encoded(QStringLiteral("\"%1\" <%2>").arg(kSupportName, kSupportAddress)),
              QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), encoded(QStringLiteral("Вопрос по Tessivo")));
    // Values are encoded beforehand so that line breaks, "&" or "=" in the text cannot break up
    // the query.
    query.addQueryItem(QStringLiteral("body"), encoded(body));
    mail.setQuery(query);
    if (!QDesktopServices::openUrl(mail))
        AskUser(QStringLiteral("Не найдена программа для отправки по {b}электронной почте{n}!"), QString(),
                VMB::Ok | VMB::IconHand);
    // Without a parent there is no window to raise.
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr)
        main->raise();
    accept();
}
