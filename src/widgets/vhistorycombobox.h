#pragma once

#include <QComboBox>
#include <QString>

// A combo box that remembers what the user typed or chose, newest first, in
// a section of an INI file (keys Str0, Str1, ... and, for entries with a
// hidden data text, Dat0, ...). Each text occurs once; the history holds at
// most its maximum of entries after an addition. Only an initialised history
// loads and saves itself; it saves when the window goes.
class VHistoryComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit VHistoryComboBox(QWidget *parent = nullptr);
    ~VHistoryComboBox() override;

    void Init(const QString &file, const QString &section, int maximumEntries, int maximumLength, bool selectFirst);
    // The way every history of the program is set up: 100 entries of at
    // most 255 characters.
    void InitHistory(const QString &file, const QString &section, bool selectFirst);
    void InitHistory(const QString &file, int sectionStringId, bool selectFirst);

    int Load();
    // 1; 0 when the file could not be written (it stays as it was).
    int Save();

    // Puts the text at the top; -1 while locked or for a blank text (which
    // empties the edit text instead).
    int AddToHistory(const QString &text);
    int AddToHistoryId(int stringId);
    int AddCurrentText();
    // Adds the text; the position is not used and the answer is always -1.
    int AddToHistoryAt(int position, const QString &text);
    int AddItem(const QString &text, const QString &data);
    // Deletes the entry equal to text (letter case ignored); its old index or -1.
    int RemoveText(const QString &text);
    // Deletes an entry and selects the one that takes its place; the count left.
    int DeleteItem(int index);
    void RemoveItemsWithoutData();
    void ClearText();

    QString GetText();
    int GetTextLength() const;
    bool IsTextDifferent(const QString &text) const;
    bool IsTextEmpty() const;
    QString ItemDataText(int index) const;

    void SetLocked(bool locked) { m_locked = locked ? 1 : 0; }
    bool IsInitialised() const { return m_initialised != 0; }
    QString Section() const { return m_section; }

    // However long an entry, the box asks for no more width than about
    // kWidestCharacters characters: a long text of the history shows its
    // beginning in the box and is cut short with "…" in its list instead of
    // widening the window.
    static constexpr int kWidestCharacters = 48;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // An entry was deleted through the right-click question.
    void EntryDeleted();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnRightButton();
    QSize Capped(QSize hint) const;

    QString m_file;
    QString m_section;
    int m_maximumLength = 256;
    int m_maximumEntries = 100;
    QString m_currentText;
    int m_initialised = 0;
    int m_locked = 0;
    QString m_textPrefix;
    QString m_dataPrefix;
};
