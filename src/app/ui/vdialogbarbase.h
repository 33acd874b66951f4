#pragma once

#include <QWidget>

// Base of the bars that sit in the main window like a dialog (the
// recently-used bar): when first shown they fill their controls from their
// data through DoDataExchange, as a dialog does at initialisation.
class VDialogBarBase : public QWidget
{
    Q_OBJECT
public:
    explicit VDialogBarBase(QWidget *parent = nullptr);

    // Moves data between the members and the controls: to the controls when
    // save is false, from them (with checks) when true. False on a failed
    // check.
    bool UpdateData(bool save);
    // The bar's initialisation; true when the exchange to the controls worked.
    bool InitDialog();
    bool IsInitialised() const { return m_initialised; }

protected:
    virtual bool DoDataExchange(bool save);
    void showEvent(QShowEvent *event) override;

private:
    bool m_initialised = false;
};
