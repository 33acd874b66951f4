#pragma once

#include "vorderfile.h"

#include <QDialog>

class QCheckBox;
class QTreeView;
class VOrderPickRows;

// The lists of organisations with addresses (427) and of cargo texts (428)
// used in earlier orders, from ZOZE.INI. OK or a double click takes the
// selected row; Delete removes a row (reaching the file with the next
// save); the sort box reloads the list in the order it asks for.
class VDlgOrderPickList : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kAddressListId = 3216;
    static constexpr int kCargoListId = 3217;
    static constexpr int kSortId = 3632;

    VDlgOrderPickList(QWidget *parent, VOrderPickList::Kind kind, const QString &path);

    VOrderPickList &List() { return m_list; }
    // The chosen entry after OK (for cargo the first text alone).
    const QString &ChosenFirst() const { return m_chosenFirst; }
    const QString &ChosenSecond() const { return m_chosenSecond; }

    int exec() override;
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Loads the list and shows it; false when the file could not be read.
    bool Fill();
    // The row both current and selected, or -1.
    int ChosenRow() const;
    void DeleteCurrentRow();

    VOrderPickList m_list;
    QTreeView *m_rows = nullptr;
    VOrderPickRows *m_model = nullptr;
    QCheckBox *m_sort = nullptr;
    QString m_chosenFirst;
    QString m_chosenSecond;
};

class VDlgOrderAddressList : public VDlgOrderPickList
{
public:
    static constexpr int kTemplateId = 427;
    explicit VDlgOrderAddressList(QWidget *parent, const QString &path = OrderPickListPath())
        : VDlgOrderPickList(parent, VOrderPickList::Kind::Address, path)
    {
    }
    const QString &ChosenOrganisation() const { return ChosenFirst(); }
    const QString &ChosenAddress() const { return ChosenSecond(); }
};

class VDlgOrderCargoList : public VDlgOrderPickList
{
public:
    static constexpr int kTemplateId = 428;
    explicit VDlgOrderCargoList(QWidget *parent, const QString &path = OrderPickListPath())
        : VDlgOrderPickList(parent, VOrderPickList::Kind::Cargo, path)
    {
    }
    const QString &ChosenCargo() const { return ChosenFirst(); }
};
