#include "vdlgabout.h"

#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vprogramcaption.h"
#include "vserverqueries.h"
#include "vserversession.h"
#include "vuserrecords.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kWebSite = QStringLiteral("http://www.orvant.ru/tessivo/");
const QString kSupportAddress = QStringLiteral("support@orvant.ru");

QString TimeText(const VSystemTime &time)
{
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

} // namespace

VDlgAbout::VDlgAbout(QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
{
    setWindowTitle(QStringLiteral("О Программе..."));
    SetSizingBorder(false);
    resize(380, 200);
    m_versionText =
        QStringLiteral("\r\n\r\nКлиент\r\n%1\r\n(15 октября 2004г.)").arg(LoadProgramCaption());

    auto *picture = new QLabel(this);
    picture->setGeometry(12, 12, 110, 140);
    picture->setPixmap(Picture(picture->size()));
    SetControlId(picture, kPictureId);

    m_version = new QLabel(QString(m_versionText).remove(QLatin1Char('\r')), this);
    m_version->setGeometry(132, 12, 236, 110);
    m_version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetControlId(m_version, kVersionId);

    m_credits = new QPlainTextEdit(this);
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
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    help->setGeometry(282, 162, 86, 24);
    SetControlId(help, kHelpButtonId);

    connect(ok, &QPushButton::clicked, this, &VDlgAbout::accept);
    connect(web, &QPushButton::clicked, this, &VDlgAbout::OnWebSite);
    connect(support, &QPushButton::clicked, this, &VDlgAbout::OnSupportMail);
}

bool VDlgAbout::CreditsShown() const
{
    return m_credits->isVisible();
}

void VDlgAbout::accept()
{
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
        ShowCredits();
        return;
    }
    VHelpDialog::accept();
}

void VDlgAbout::ShowCredits()
{
    m_version->hide();
    m_credits->show();
}

void VDlgAbout::OnWebSite()
{
    QDesktopServices::openUrl(QUrl(kWebSite));
}

QString VDlgAbout::GetServerInfoText()
{
    WaitCursor wait;
    VBusyIndicator busy(QStringLiteral("Сбор данных..."));
    QString serverTime;
    QString version;
    VClientContext *context = VClientContext::Instance();
    if (VServerSession *session = context ? context->ServerSession() : nullptr) {
        VServerInfoRecord info;
        VRequestStatus status;
        if (session->GetServerInfo(info, status))
            serverTime = TimeText(info.GetServerTime());
        VRequestStatus versionStatus;
        GetServerVersionText(version, versionStatus);
    }
    return QStringLiteral("Информация о сервере:\nВремя на сервере: %1\n%2\n\nДата: %3\n")
        .arg(serverTime, version, TimeText(VSystemTime::CurrentLocal()));
}

void VDlgAbout::OnSupportMail()
{
    const QString body = QStringLiteral("Регистрационный номер комплекта: _ _ _\n\n\n Пользователь (Ф.И.О): _ _ _\n\n\n "
                                        "Конфигурация компьютера: _ _ _\n\n\nВопрос: _ _ _\n\n\n\n\n Информация о "
                                        "программе:%1\n\n%2")
                             .arg(m_versionText, GetServerInfoText());
    // The user's mail program shows the letter for editing before it goes.
    QUrl mail(QStringLiteral("mailto:") + kSupportAddress);
    QUrlQuery query;
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    query.addQueryItem(QStringLiteral("subject"), encoded(QStringLiteral("Вопрос по Tessivo")));
    query.addQueryItem(QStringLiteral("body"), encoded(body));
    mail.setQuery(query);
    QDesktopServices::openUrl(mail);
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr)
        main->raise();
    accept();
}
