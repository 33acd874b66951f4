#include "vhistorycombobox.h"

#include "vaskuser.h"
#include "vinifile.h"
#include "vstringtable.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {
constexpr int kDataRole = Qt::UserRole + 1;
}

VHistoryComboBox::VHistoryComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // An entry is the text as it was used, in its own letter case: the
    // completer would otherwise take a text typed in another case for the
    // entry it matches when the edit is left, and search with that entry.
    if (QCompleter *completer = this->completer())
        completer->setCaseSensitivity(Qt::CaseSensitive);
    // The right button belongs to the forget question, in the edit part too.
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit()->installEventFilter(this);
    // A chosen entry shows its beginning, as a name is read: the edit would
    // leave its caret at the end, wherever the text came from, and show only
    // the tail of a long entry. The caret of a user who types (the edit then
    // has the focus) or selects stays where it is. A box made a plain
    // drop-down list has no edit.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (QLineEdit *edit = lineEdit())
            edit->setCursorPosition(0);
    });
    view()->setTextElideMode(Qt::ElideRight);
    connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, [this](int, int position) {
        QLineEdit *edit = lineEdit();
        if (position != 0 && edit && !edit->hasFocus() && !edit->hasSelectedText() && currentIndex() >= 0
            && edit->text() == itemText(currentIndex()))
            edit->setCursorPosition(0);
    });
}

QSize VHistoryComboBox::sizeHint() const
{
    return Capped(QComboBox::sizeHint());
}

QSize VHistoryComboBox::minimumSizeHint() const
{
    return Capped(QComboBox::minimumSizeHint());
}

QSize VHistoryComboBox::Capped(QSize hint) const
{
    // The box's frame and arrow come on top of the text.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize text(fontMetrics().averageCharWidth() * kWidestCharacters, fontMetrics().height());
    const int widest = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width();
    hint.setWidth(std::min(hint.width(), widest));
    return hint;
}

bool VHistoryComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        OnRightButton();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

VHistoryComboBox::~VHistoryComboBox()
{
    if (m_initialised)
        Save();
}

void VHistoryComboBox::Init(const QString &file, const QString &section, int maximumEntries, int maximumLength,
                            bool selectFirst)
{
    m_initialised = 1;
    m_textPrefix = QStringLiteral("Str");
    m_dataPrefix = QStringLiteral("Dat");
    m_file = file;
    m_section = section;
    m_maximumEntries = maximumEntries;
    m_maximumLength = maximumLength;
    Load();
    if (selectFirst && count() > 0)
        setCurrentIndex(0);
    else
        setCurrentIndex(-1);
}

void VHistoryComboBox::InitHistory(const QString &file, const QString &section, bool selectFirst)
{
    Init(file, section, 100, 256, selectFirst);
}

void VHistoryComboBox::InitHistory(const QString &file, int sectionStringId, bool selectFirst)
{
    InitHistory(file, LoadResString(sectionStringId), selectFirst);
}

int VHistoryComboBox::Load()
{
    clear();
    if (m_file.isEmpty() || m_section.isEmpty())
        return 1;
    // The read buffer holds the maximum length with its terminator.
    const int limit = std::max(m_maximumLength - 1, 0);
    for (int i = 0;; ++i) {
        const QString text = VProfile::GetString(m_file, m_section, m_textPrefix + QString::number(i)).left(limit);
        if (text.isEmpty())
            break;
        const QString data = VProfile::GetString(m_file, m_section, m_dataPrefix + QString::number(i)).left(limit);
        addItem(text);
        if (!data.isEmpty())
            setItemData(count() - 1, data, kDataRole);
    }
    return 1;
}

int VHistoryComboBox::Save()
{
    if (m_file.isEmpty() || m_section.isEmpty())
        return 1;
    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < count(); ++i) {
        pairs.append({m_textPrefix + QString::number(i), itemText(i)});
        const QString data = ItemDataText(i);
        if (!data.isEmpty())
            pairs.append({m_dataPrefix + QString::number(i), data});
    }
    // One write either way: a list that went through a deleted section and
    // then its entries would leave a file without it between the two.
    const bool written = pairs.isEmpty() ? VProfile::WriteString(m_file, m_section, QString(), QString())
                                         : VProfile::WriteSection(m_file, m_section, pairs);
    return written ? 1 : 0;
}

int VHistoryComboBox::AddToHistory(const QString &text)
{
    if (m_locked)
        return -1;
    for (int i = count() - 1; i >= 0; --i) {
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            removeItem(i);
    }
    while (count() > 0 && count() >= m_maximumEntries)
        removeItem(count() - 1);
    if (text.trimmed().isEmpty()) {
        setEditText(QString());
        return -1;
    }
    insertItem(0, text);
    setCurrentIndex(0);
    return 0;
}

int VHistoryComboBox::AddToHistoryId(int stringId)
{
    return AddToHistory(LoadResString(stringId));
}

int VHistoryComboBox::AddCurrentText()
{
    return AddToHistory(currentText());
}

int VHistoryComboBox::AddToHistoryAt(int position, const QString &text)
{
    Q_UNUSED(position);
    AddToHistory(text);
    return -1;
}

int VHistoryComboBox::AddItem(const QString &text, const QString &data)
{
    const int index = AddToHistory(text);
    if (index >= 0 && !data.isEmpty())
        setItemData(index, data, kDataRole);
    return index;
}

int VHistoryComboBox::RemoveText(const QString &text)
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            DeleteItem(i);
            return i;
        }
    }
    return -1;
}

int VHistoryComboBox::DeleteItem(int index)
{
    if (index < 0 || index >= count())
        return 0;
    removeItem(index);
    setCurrentIndex(index < count() ? index : -1);
    return count();
}

void VHistoryComboBox::RemoveItemsWithoutData()
{
    for (int i = count() - 1; i >= 0; --i) {
        if (ItemDataText(i).isEmpty())
            removeItem(i);
    }
}

void VHistoryComboBox::ClearText()
{
    setEditText(QString());
}

QString VHistoryComboBox::GetText()
{
    m_currentText = currentText();
    return m_currentText;
}

int VHistoryComboBox::GetTextLength() const
{
    return int(currentText().size());
}

bool VHistoryComboBox::IsTextDifferent(const QString &text) const
{
    return currentText() != text;
}

bool VHistoryComboBox::IsTextEmpty() const
{
    return currentText().trimmed().isEmpty();
}

QString VHistoryComboBox::ItemDataText(int index) const
{
    return itemData(index, kDataRole).toString();
}

// A right click offers to forget the selected entry.
void VHistoryComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton)
        return QComboBox::mousePressEvent(event);
    OnRightButton();
}

void VHistoryComboBox::OnRightButton()
{
    const int selected = currentIndex();
    if (selected < 0)
        return;
    const QString text = currentText();
    if (text.trimmed().isEmpty())
        return;
    const QString question = FormatText(QStringLiteral("Удалить строку {b}%s{n}?"), {text});
    if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes) {
        DeleteItem(selected);
        emit EntryDeleted();
    }
}
