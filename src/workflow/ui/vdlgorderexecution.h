#pragma once

#include "vdocumentrecord.h"
#include "vdlgorderform.h"
#include "vorderfile.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;

// An order opened from the orders folder (dialog 429): shows it read-only
// and lets the dispatcher take it (3098), mark it executed (3117: upload,
// release, move to the executed orders, sign, tell the sender) and print
// it (3111). With the print flag it prints without showing itself.
class VDlgOrderExecution : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 429;
    enum : int {
        kArdFromId = 3095, kAdrToId = 3096, kCargoId = 3097, kCommentsId = 3099, kDivisionId = 3103,
        kOrgFromId = 3108, kOrgToId = 3109, kPhoneId = 3110, kRoomId = 3112, kSenderId = 3116, kWeightId = 3120,
        kCreationId = 3101, kDateId = 3100, kTimeId = 3118, kDurationId = 3105, kPagerId = 3119,
        kExecutionId = 3104, kImportantId = 1039, kVehicle1Id = 670, kVehicle2Id = 671, kCourierId = 672,
        kTakeId = 3098, kDoneId = 3117, kPrintId = 3111,
    };

    VDlgOrderExecution(QWidget *parent, const QString &orderFile, const VDocumentRecord &record, bool printOnly);

    // Runs the dialog, or prints at once with the print flag.
    int exec() override;

    void OnTake();
    void OnDone();
    // Prints the order; false when nothing could be printed.
    bool Print();
    // The text that is printed: the heading and one line per field.
    QString PrintText() const;
    const QString &ExecutionText() const { return m_executionText; }

    // Where prints go: the default printer unless a factory is set (the
    // tests print to PDF files). An empty function restores the default.
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
    static void SetPrinterFactory(PrinterFactory factory);
    // The execution time between taking and the signature: " 1 дн. 2 час. 20 мин.".
    static QString ExecutionTime(int64_t from, int64_t to);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void LoadOrderFile();
    void Prepare();

    VDocumentRecord m_record;
    QString m_path;
    bool m_printOnly = false;
    bool m_unread = false; // the order's file was refused: nothing is shown
    VOrderInfo m_order;
    VOrderTargets m_targets;
    QString m_creationText, m_dateText, m_timeText, m_durationText, m_pagerText, m_importantText;
    QString m_executionText;
    QPushButton *m_take = nullptr;
    QPushButton *m_done = nullptr;
    QLabel *m_execution = nullptr;
    QLabel *m_important = nullptr;
    QWidget *m_vehicle1 = nullptr;
    QWidget *m_vehicle2 = nullptr;
    QWidget *m_courier = nullptr;
};
