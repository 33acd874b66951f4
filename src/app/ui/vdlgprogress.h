#pragma once

#include <QDialog>

#include <functional>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// A caption-less progress window for long loops (clearing or synchronising
// the local cache, exporting lists): a text, a progress bar and, once the
// work is done, an OK button and the closing text. It can close itself a
// number of seconds after the end. Always made with new; it deletes itself
// in DestroyWindow.
class VDlgProgress : public QDialog
{
    Q_OBJECT
public:
    // A non-zero range shows the bar with the range 0..range.
    explicit VDlgProgress(int range, QWidget *parent = nullptr);
    ~VDlgProgress() override;

    // A non-null text replaces the text.
    void SetText(const QString &text);
    // The bar shows position + 1; a range other than -1 becomes the new one.
    void SetProgress(int position, const QString &text = QString(), int range = -1);
    // The end of the work: the closing text and the OK button; the window
    // closes after countdown seconds (0: at once, -1: when the user says so).
    void Finish(int countdown);
    // Stops the timer, closes the window and deletes it.
    void DestroyWindow();

    // Shows "Отмена" (id 2) under the bar for work that can stop halfway;
    // the button and Escape call onCancel once and the button greys out.
    void OfferCancel(std::function<void()> onCancel);
    bool CancelRequested() const { return m_cancelRequested; }

    int Countdown() const { return m_countdown; }
    QString Text() const;
    QProgressBar *Bar() const { return m_bar; }

    static constexpr int kTextId = 3755;
    static constexpr int kBarId = 3756;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    // Tests shorten the one-second tick.
    static void SetTickIntervalForTests(int ms);

protected:
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    QProgressBar *m_bar = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    std::function<void()> m_onCancel;
    bool m_cancelRequested = false;
    QLabel *m_text = nullptr;
    int m_countdown = -1;
    int m_timerId = 0;
    bool m_destroyed = false;
};
