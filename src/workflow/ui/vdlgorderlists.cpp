#include "vdlgorderlists.h"

#include "vaskuser.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

VDlgOrderPickList::VDlgOrderPickList(QWidget *parent, VOrderPickList::Kind kind, const QString &path)
    : QDialog(parent), m_list(kind, path)
{
    const bool address = kind == VOrderPickList::Kind::Address;
    setWindowTitle(address ? QStringLiteral("Выбор организации и адреса") : QStringLiteral("Выбор груза"));
    resize(address ? 520 : 360, 320);
    auto *layout = new QVBoxLayout(this);
    m_rows = new QTreeWidget(this);
    SetControlId(m_rows, address ? kAddressListId : kCargoListId);
    m_rows->setRootIsDecorated(false);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setAllColumnsShowFocus(true);
    if (address) {
        m_rows->setHeaderLabels({QStringLiteral("Организация"), QStringLiteral("Адрес")});
        const int width = 500;
        m_rows->setColumnWidth(0, int(width * 0.4));
    } else {
        m_rows->setHeaderLabels({QStringLiteral("Груз")});
    }
    m_rows->installEventFilter(this);
    layout->addWidget(m_rows);
    m_sort = new QCheckBox(QStringLiteral("Сортировать"), this);
    SetControlId(m_sort, kSortId);
    m_sort->setChecked(address ? false : VOrderPickList::InitialCargoSorted(path));
    m_list.SetSorted(m_sort->isChecked());
    layout->addWidget(m_sort);
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    layout->addWidget(buttons);
    connect(m_rows, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(m_sort, &QCheckBox::clicked, this, [this] {
        if (!Fill())
            AskUser(m_list.LoadError(), QString(), VMB::Ok | VMB::IconHand);
    });
}

int VDlgOrderPickList::exec()
{
    if (!Fill()) {
        AskUser(m_list.LoadError(), QString(), VMB::Ok | VMB::IconHand);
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
    m_rows->clear();
    const bool address = m_list.GetKind() == VOrderPickList::Kind::Address;
    // The rows go in at once: one by one, a long list tells the view of
    // every row separately.
    QList<QTreeWidgetItem *> rows;
    rows.reserve(m_list.Count());
    for (const qsizetype i : m_list.RowOrder()) {
        auto *row = new QTreeWidgetItem;
        row->setText(0, m_list.First().at(i));
        if (address)
            row->setText(1, m_list.Second().at(i));
        rows.append(row);
    }
    m_rows->addTopLevelItems(rows);
    if (m_rows->topLevelItemCount() > 0)
        m_rows->setCurrentItem(m_rows->topLevelItem(0));
    return loaded;
}

void VDlgOrderPickList::DeleteCurrentRow()
{
    QTreeWidgetItem *row = m_rows->currentItem();
    if (!row || !row->isSelected())
        return;
    const int index = m_rows->indexOfTopLevelItem(row);
    m_list.RemoveFirstMatching(row->text(0));
    delete row;
    const int count = m_rows->topLevelItemCount();
    if (count > 0)
        m_rows->setCurrentItem(m_rows->topLevelItem(qMin(index, count - 1)));
}

bool VDlgOrderPickList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rows && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        DeleteCurrentRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void VDlgOrderPickList::accept()
{
    QTreeWidgetItem *row = m_rows->currentItem();
    if (!row || !row->isSelected())
        return;
    m_chosenFirst = row->text(0).left(255);
    m_chosenSecond = m_list.GetKind() == VOrderPickList::Kind::Address ? row->text(1).left(255) : QString();
    m_list.SetSorted(m_sort->isChecked());
    m_list.Save();
    QDialog::accept();
}
