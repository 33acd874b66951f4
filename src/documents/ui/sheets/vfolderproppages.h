#pragma once

#include "vfolderrecords.h"
#include "vpropertysheet.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class VHistoryComboBox;

// "Основные" of a folder: name, counts, parent path and the folder's marks.
class FolderPropMain : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 501;
    enum : int { kDocumentsId = 3497, kSubfoldersId = 3498, kParentPathId = 3501, kNameId = 3500 };
    // The marks: bit, control id, text; the editable ones last.
    struct Mark
    {
        uint32_t bit;
        int controlId;
        const char16_t *text;
        bool editable;
    };
    static const QList<Mark> &Marks();
    // The bits this page may change.
    static constexpr uint32_t kEditableBits = 0x100 | 0x200 | 0x400 | 0x1000;

    explicit FolderPropMain(VFolderRecord *folder, QWidget *parent = nullptr);
    bool OnApply() override;
    void OnOK() override;

    QCheckBox *Box(uint32_t bit) const;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_parentPath = nullptr;

protected:
    void OnInitDialog() override;

private:
    VFolderRecord *m_folder;
    QList<QCheckBox *> m_boxes;
};

// "Рабочий каталог": the folder's working folder.
class FolderPropWorkingDir : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 503;
    enum : int { kWorkingDirId = 3364, kBrowseId = 3359, kNameId = 3362, kLastSyncId = 3361, kSyncId = 3363 };
    explicit FolderPropWorkingDir(VFolderRecord *folder, QWidget *parent = nullptr);
    bool OnKillActive() override;
    bool OnApply() override;
    void OnOK() override;

    const QString &StoredWorkingDir() const { return m_stored; }
    const QString &LastSynchronisation() const { return m_lastSync; }
    VHistoryComboBox *m_workingDir = nullptr;

protected:
    void OnInitDialog() override;

private:
    VFolderRecord *m_folder;
    QString m_stored;
    QString m_lastSync;
};

// "Информация": a summary of the folder's contents and, on request, the
// server's detailed statistics.
class FolderPropInfo : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 642;
    enum : int { kTextId = 1087, kRefreshId = 1088 };
    explicit FolderPropInfo(VFolderRecord *folder, QWidget *parent = nullptr);
    void OnRefresh();
    // Every line break of the server's text as "\r\n".
    static QString NormaliseLineEnds(const QString &text);
    const QString &InfoText() const { return m_text; }

    QPlainTextEdit *m_edit = nullptr;
    QPushButton *m_refresh = nullptr;

private:
    VFolderRecord *m_folder;
    QString m_text;
};

// "Права доступа": the folder's reference and the current user's rights.
class FolderPropSecurity : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 502;
    enum : int { kReferenceId = 3752, kEditId = 3289 };
    static const QList<QPair<int, int>> &Boxes();
    explicit FolderPropSecurity(VFolderRecord *folder, QWidget *parent = nullptr);
    bool OnSetActive() override;
    QCheckBox *Box(int controlId) const;
    QLineEdit *m_reference = nullptr;
    QPushButton *m_edit = nullptr;

private:
    VFolderRecord *m_folder;
    QList<QCheckBox *> m_boxes;
};

// "123456" as "123 456 байт(ов)".
QString FormatByteCountDouble(double value);
