#include "voptionspages.h"

#include "vpropertysheet.h"

#include <QLabel>
#include <QVBoxLayout>

// Plain pages with their tabs' titles until the user and cache pages land.
namespace {

VPropertyPage *PlainPage(int templateId, const QString &title, QWidget *parent)
{
    auto *page = new VPropertyPage(templateId, title, parent);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(title, page));
    layout->addStretch(1);
    return page;
}

} // namespace

VPropertyPage *CreateUserInfoPage(QWidget *parent)
{
    return PlainPage(524, QStringLiteral("Свойства пользователя"), parent);
}

VPropertyPage *CreateCachePage(QWidget *parent)
{
    return PlainPage(469, QStringLiteral("Кэш"), parent);
}
