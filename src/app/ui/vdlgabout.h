#pragma once

#include "vhelpdialog.h"

#include <QPixmap>
#include <QRect>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The about box (409): the program's name, version and date, a button to
// the product's web page and one that prepares a letter to the support
// service with the program's and the server's data. OK with Shift held
// shows the developers instead of closing; a Shift-click on a tiny spot
// plays a tune and sweeps a picture across the box.
class VDlgAbout : public VHelpDialog
{
    Q_OBJECT
public:
    explicit VDlgAbout(QWidget *parent = nullptr);

    QString VersionText() const { return m_versionText; }
    bool CreditsShown() const;

    // "Информация о сервере: ..." with the server's time, its version and
    // the local date; whatever the server cannot answer is left out.
    static QString GetServerInfoText();

    static constexpr int kTemplateId = 409;
    static constexpr int kPictureId = 3054;
    static constexpr int kVersionId = 3001;
    static constexpr int kCreditsId = 3320;
    static constexpr int kWebSiteId = 3081;
    static constexpr int kSupportId = 3082;
    // The hidden spot, in the box's client coordinates.
    static constexpr QRect kHiddenSpot{42, 46, 3, 3};

    // The picture is being swept across the box or shown over it.
    bool AnimationRunning() const;
    // The picture covers the whole box (every third Shift-click).
    bool PictureHeld() const;
    int HiddenClickCount() const { return m_clickCount; }
    // The tune of the hidden spot: a PCM wave file, 2 channels, 11,025
    // samples per second, 8 bits, 33,812 data bytes.
    static QByteArray HiddenTune();

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void ShowCredits();
    void OnWebSite();
    void OnSupportMail();
    void StartAnimation();
    void NextAnimationStep();
    void StopAnimation();

    QString m_versionText;
    QLabel *m_version = nullptr;
    QPlainTextEdit *m_credits = nullptr;
    int m_clickCount = 0;
    // The animation runs on the timer, so the box keeps painting and closing
    // it stops the animation at once.
    QTimer *m_animation = nullptr;
    QLabel *m_screen = nullptr;
    QPixmap m_picture;
    QPixmap m_snapshot;
    int m_sweep = 0;
    bool m_holding = false;
};

// The about box's version text on one line ("Клиент Tessivo 2.57 (15
// октября 2004г.)"), for those who ask the program what it is.
QString AboutProgramText();
