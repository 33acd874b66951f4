#pragma once

#include "vorderfile.h"

#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QRadioButton;

// Where an order goes in the archive and who hears of it; read from the
// settings of the archive in use.
struct VOrderTargets
{
    int32_t ordersFolder = 0;
    int32_t doneOrdersFolder = 0;
    int32_t transportDispatcher = 0;
    int32_t courierDispatcher = 0;
    int32_t formHelpDocument = 0;
    int32_t executionHelpDocument = 0;
    static VOrderTargets FromSettings();
};

// The order form for a vehicle or a courier (dialog 426). "Отправить" (333)
// writes the order file, makes the order's document in the orders folder
// with that file, tells the dispatcher's pager when asked, and remembers the
// organisations, addresses and cargo for the pick lists.
class VDlgOrderForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 426;
    enum : int {
        kSendId = 333, kGotoOrdersId = 661, kDateId = 3100, kTimeId = 3118, kDurationId = 3105,
        kArdFromId = 3095, kAdrToId = 3096, kCargoId = 3097, kCommentsId = 3099, kCreationId = 3102,
        kDivisionId = 3103, kOrgFromId = 3108, kOrgToId = 3109, kPhoneId = 3110, kRoomId = 3112,
        kSenderId = 3116, kWeightId = 3120, kImportantId = 3106, kPagerId = 3119, kNotifyId = 3107,
        kVehicleId = 1159, kCourierId = 1160, kCargoPickId = 3113, kFromPickId = 3114, kToPickId = 3115,
    };

    // now: the moment the form is built (the current one when 0).
    VDlgOrderForm(QWidget *parent, const QString &orderFile, int32_t kind, int64_t now = 0);

    int32_t Kind() const { return m_kind; }
    // The document made by the last successful send.
    int32_t SentDocument() const { return m_sentDocument; }
    // Where the order file was written for the upload (gone after sending).
    const QString &LastOrderFile() const { return m_lastOrderFile; }

    void OnSend();
    void UpdateCaption();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TakeControls();
    void PutControls();
    void PickAddress(bool from);
    void PickCargo();
    void ShowHelp();
    void GotoOrdersFolder();
    bool Refuse(const QString &text, uint32_t style, QWidget *focus);

    VOrderInfo m_order;
    VOrderTargets m_targets;
    int32_t m_kind = kOrderVehicle;
    int64_t m_initialDate = 0;
    int64_t m_initialTime = 0;
    int32_t m_pager = 1;
    int32_t m_sentDocument = 0;
    QString m_lastOrderFile;

    QDateTimeEdit *m_date = nullptr;
    QDateTimeEdit *m_time = nullptr;
    QDateTimeEdit *m_duration = nullptr;
    QLineEdit *m_ardFrom = nullptr;
    QLineEdit *m_adrTo = nullptr;
    QLineEdit *m_cargo = nullptr;
    QLineEdit *m_comments = nullptr;
    QLabel *m_creation = nullptr;
    QLineEdit *m_division = nullptr;
    QLineEdit *m_orgFrom = nullptr;
    QLineEdit *m_orgTo = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_room = nullptr;
    QLineEdit *m_sender = nullptr;
    QLineEdit *m_weight = nullptr;
    QCheckBox *m_important = nullptr;
    QCheckBox *m_pagerBox = nullptr;
    QCheckBox *m_notify = nullptr;
    QRadioButton *m_vehicle = nullptr;
    QRadioButton *m_courier = nullptr;
};
