#pragma once

#include "vhelpdialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
struct VVersionCommentInfo;

// "Комментарий к версии" (dialog 431): the comment of the version a changed
// file becomes on the server, and whether to overwrite the active version
// instead. The record is changed only on OK.
class VDlgVersionComment : public VHelpDialog
{
    Q_OBJECT
public:
    // The new-version box: unchecked, checked, or left to a question on OK.
    enum BoxState { NewVersion = 0, KeepVersion = 1, AskOnOk = 2 };

    VDlgVersionComment(QWidget *parent, VVersionCommentInfo *info, int captionStringId);
    VDlgVersionComment(QWidget *parent, VVersionCommentInfo *info, const QString &caption);

    static constexpr int kTemplateId = 431;
    static constexpr int kIconId = 3126;
    static constexpr int kNameId = 3124;
    static constexpr int kModifiedId = 3418;
    static constexpr int kCommentId = 3127;
    static constexpr int kKeepVersionId = 3125;
    // The longest comment a version keeps.
    static constexpr int kMaxComment = 255;
    // The document keeps no versions: the file always overwrites the one.
    static constexpr uint32_t kNoVersionsFlag = 0x20000;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    void OnKeepVersionClicked();

    VVersionCommentInfo *m_info = nullptr;
    QString m_caption;
    QString m_displayName;
    QString m_modified;

    QLabel *m_icon = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QCheckBox *m_keepVersion = nullptr;
};
