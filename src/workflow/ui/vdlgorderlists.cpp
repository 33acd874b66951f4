/*
 * Lets the user pick one remembered entry, either an organisation with its address or a cargo
 * text, from a list kept in a file. The exec call loads the list through Fill and opens the window
 * only when there is something to choose; accept then copies the chosen texts and saves the list.
 * The entries live twice, in m_list and, in display order, in the table model, so a deletion has
 * to change both. Toggling the sort box runs Fill again, which replaces the model's rows.
 */
#include "vdlgorderlists.h"

#include "vaskuser.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <QVBoxLayout>

// The rows as shown: the texts of the entries in the order of the list, each
// row keeping its own texts as a row of the list control does. The texts
// are shared with the list, so a long list costs no object per row.
class VOrderPickRows : public QAbstractTableModel
{
public:
    VOrderPickRows(QStringList headers, QObject *parent)
        : QAbstractTableModel(parent), m_headers(std::move(headers))
    {
    }

    void Reset(const VOrderPickList &list)
    {
        // The reset drops the view's current index and selection, which is why Fill sets the
        // current row again afterwards.
        beginResetModel();
        m_first.clear();
        m_second.clear();
        // Each element is an index into the list's two text columns, and its position is the row
        // shown. An order of 2, 0, 1 puts entry 2 in row 0, entry 0 in row 1 and entry 1 in row 2.
        const QList<qsizetype> order = list.RowOrder();
        m_first.reserve(order.size());
        m_second.reserve(order.size());
        for (const qsizetype i : order) {
            m_first.append(list.First().at(i));
            m_second.append(list.Second().at(i));
        }
        endResetModel();
    }
    void Remove(int row)
    {
        // The range is inclusive, so passing the same row twice announces one row. Both columns
        // must shrink together or later rows would pair the wrong texts.
        beginRemoveRows(QModelIndex(), row, row);
        m_first.removeAt(row);
        m_second.removeAt(row);
        endRemoveRows();
    }
    // A row outside the list gives an empty string, because value() checks the range.
    QString Text(int row, int column) const { return (column == 0 ? m_first : m_second).value(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Rows have no children; without the parent check the tree view would find the whole table
        // again under each row.
        return parent.isValid() ? 0 : int(m_first.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_headers.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return Text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        return m_headers.value(section);
    }

private:
    QStringList m_headers;
    QStringList m_first;
    QStringList m_second;
};

VDlgOrderPickList::VDlgOrderPickList(QWidget *parent, VOrderPickList::Kind kind, const QString &path)
    : QDialog(parent), m_list(kind, path)
{
    const bool address = kind == VOrderPickList::Kind::Address;
    setWindowTitle(address ? QStringLiteral("Выбор организации и адреса") : QStringLiteral("Выбор груза"));
    resize(address ? 520 : 360, 320);
    auto *layout = new QVBoxLayout(this);
    m_rows = new QTreeView(this);
    SetControlId(m_rows, address ? kAddressListId : kCargoListId);
    // The view does not take ownership of its model, so the dialog is made the parent.
    m_model = new VOrderPickRows(address ? QStringList{QStringLiteral("Организация"), QStringLiteral("Адрес")}
                                         : QStringList{QStringLiteral("Груз")},
                                 this);
    m_rows->setModel(m_model);
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    // Every row is one line of text: the view need not measure each row.
    m_rows->setUniformRowHeights(true);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setAllColumnsShowFocus(true);
    if (address) {
        // The first column gets 500 * 0.4 = 200 pixels.
        const int width = 500;
        m_rows->setColumnWidth(0, int(width * 0.4));
    }
    m_rows->installEventFilter(this);
    layout->addWidget(m_rows);
    m_sort = new QCheckBox(QStringLiteral("Сортировать"), this);
    SetControlId(m_sort, kSortId);
    // Addresses start unsorted, while for cargo the starting state is looked up through the path.
    m_sort->setChecked(address ? false : VOrderPickList::InitialCargoSorted(path));
    m_list.SetSorted(m_sort->isChecked());
    layout->addWidget(m_sort);
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    layout->addWidget(buttons);
    connect(m_rows, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            accept();
    });
    // The clicked signal comes from the user's action and not from setChecked, so setting the
    // initial state loads nothing.
    connect(m_sort, &QCheckBox::clicked, this, [this] {
        if (!Fill())
            AskUser(m_list.LoadError(), QString(), VMB::Ok | VMB::IconHand);
    });
}

int VDlgOrderPickList::exec()
{
    if (!Fill()) {
        AskUser(m_list.LoadError(), QString(), VMB::Ok | VMB::IconHand);
        // Keeps result() in step with the returned value, since the base exec is not run on this
        // path.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    if (m_list.Count() == 0) {
        AskUser(m_list.GetKind() == VOrderPickList::Kind::Address
                    ? QStringLiteral("Список ранее использованных организаций и адресов пуст. Заполните "
                                     "соответствующие поля вручную.")
                    : QStringLiteral("Список ранее использованных грузов пуст. Заполните соответствующие поля "
                                     "вручную."),
                QString(), VMB::Ok);
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

bool VDlgOrderPickList::Fill()
{
    m_list.SetSorted(m_sort->isChecked());
    const bool loaded = m_list.Load();
    // The model is refilled even after a failed load, so the rows match whatever m_list then
    // holds; the caller reports the error.
    m_model->Reset(m_list);
    if (m_model->rowCount() > 0)
        m_rows->setCurrentIndex(m_model->index(0, 0));
    return loaded;
}

int VDlgOrderPickList::ChosenRow() const
{
    // A row can stay current after Ctrl+click has deselected it, so being current alone does not
    // count as chosen.
    const QModelIndex current = m_rows->currentIndex();
    return current.isValid() && m_rows->selectionModel()->isRowSelected(current.row(), QModelIndex()) ? current.row()
                                                                                                    : -1;
}

void VDlgOrderPickList::DeleteCurrentRow()
{
    const int row = ChosenRow();
    if (row < 0)
        return;
    m_list.RemoveFirstMatching(m_model->Text(row, 0));
    m_model->Remove(row);
    const int count = m_model->rowCount();
    // The selection stays at the same position, or moves to the new last row. Deleting row 4 of
    // five leaves count 4, and qMin(4, 3) selects row 3.
    if (count > 0)
        m_rows->setCurrentIndex(m_model->index(qMin(row, count - 1), 0));
}

bool VDlgOrderPickList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rows && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // The key is consumed even when no row is chosen, so the view does not handle Delete
        // itself.
        DeleteCurrentRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void VDlgOrderPickList::accept()
{
    // With no chosen row the dialog simply stays open.
    const int row = ChosenRow();
    if (row < 0)
        return;
    // Only the returned copies are cut to 255 characters; the texts in the list and the model keep
    // their length.
    m_chosenFirst = m_model->Text(row, 0).left(255);
    m_chosenSecond = m_list.GetKind() == VOrderPickList::Kind::Address ? m_model->Text(row, 1).left(255) : QString();
    m_list.SetSorted(m_sort->isChecked());
    // The chosen entry is taken all the same; the user learns that the
    // list's changes did not reach the file.
    if (!m_list.Save())
        AskUser(m_list.SaveError(), QString(), VMB::Ok | VMB::IconHand);
    QDialog::accept();
}
