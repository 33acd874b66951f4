/*
 * Shows how far an import has come in a modeless window, which its constructor builds and paints
 * at once. The import's code then calls SetStage for each step and, for the bar, SetRange before
 * SetPosition, because positions are clamped to the range. Painting relies on processEvents,
 * called without user input so that no click or key is handled in the middle of the work.
 */
#include "vdlgimportprogress.h"

#include "vcontrolid.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

VDlgImportProgress::VDlgImportProgress(QWidget *parent) : VHelpDialog(parent, kTemplateId)
{
    setWindowTitle(QStringLiteral("Импорт"));
    setModal(false);
    resize(360, 170);
    auto *animation = new QLabel(this);
    SetControlId(animation, Animation);
    animation->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    animation->setAlignment(Qt::AlignCenter);

    const struct
    {
        int label;
        int marker;
        const char16_t *text;
    } stages[] = {{StageFind, MarkerFind, u"Поиск файлов"},
                  {StageTree, MarkerTree, u"Воссоздание дерева каталогов"},
                  {StageImport, MarkerImport, u"Импорт файлов"}};
    auto *grid = new QGridLayout;
    int row = 0;
    for (const auto &stage : stages) {
        auto *marker = new QLabel(this);
        SetControlId(marker, stage.marker);
        marker->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
        marker->setFixedSize(16, 16);
        marker->hide();
        m_markers.append(marker);
        auto *label = new QLabel(QString::fromUtf16(stage.text), this);
        SetControlId(label, stage.label);
        grid->addWidget(marker, row, 0);
        grid->addWidget(label, row, 1);
        ++row;
    }
    m_bar = new QProgressBar(this);
    SetControlId(m_bar, Progress);
    m_bar->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(animation);
    layout->addLayout(grid);
    layout->addWidget(m_bar);
    layout->addStretch(1);

    show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void VDlgImportProgress::SetStage(int stage)
{
    if (stage < 1 || stage > 3)
        return;
    // Stages count from 1 and markers from 0, so stage 2 shows m_markers[1] and hides the other
    // two.
    for (int i = 0; i < m_markers.size(); ++i)
        m_markers[i]->setVisible(i == stage - 1);
    // Once shown, the bar stays, even if stage 1 is set again.
    if (stage > 1)
        m_bar->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void VDlgImportProgress::SetRange(int maximum)
{
    // A negative maximum becomes 0, and Qt draws the range 0..0 as a busy bar.
    m_bar->setRange(0, qMax(0, maximum));
}

void VDlgImportProgress::SetPosition(int position)
{
    // QProgressBar ignores values outside its range; with 0..10, position 12 is shown as 10.
    m_bar->setValue(qBound(m_bar->minimum(), position, m_bar->maximum()));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
