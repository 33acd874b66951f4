/*
 * Declares factories that return two option pages as plain VPropertyPage pointers.
 */
#pragma once
class QWidget;
class VPropertyPage;
VPropertyPage *CreateUserInfoPage(QWidget *parent);
VPropertyPage *CreateCachePage(QWidget *parent);
