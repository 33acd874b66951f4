/*
 * Keeps three import texts in one process-wide object, where every getter and setter goes through
 * a shared read or write helper that holds the same mutex.
 */
#include "vopeninterfaceimport.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct ImportTexts
{
    QMutex mutex;
    QString path;
    QString mask;
    QString result;
};

ImportTexts &Texts()
{
    // Built on the first call; C++ makes that initialization safe when threads arrive together.
    static ImportTexts texts;
    return texts;
}

QString Read(QString ImportTexts::*field)
{
    ImportTexts &texts = Texts();
    const QMutexLocker lock(&texts.mutex);
    // The returned copy is made before the lock is released, so callers never hold a reference
    // into the shared object.
    return texts.*field;
}

void Write(QString ImportTexts::*field, const QString &value)
{
    ImportTexts &texts = Texts();
    const QMutexLocker lock(&texts.mutex);
    texts.*field = value;
}

} // namespace

namespace OpenInterfaceImport {

QString Path() { return Read(&ImportTexts::path); }
QString Mask() { return Read(&ImportTexts::mask); }
QString Result() { return Read(&ImportTexts::result); }
void SetPath(const QString &path) { Write(&ImportTexts::path, path); }
void SetMask(const QString &mask) { Write(&ImportTexts::mask, mask); }
void SetResult(const QString &result) { Write(&ImportTexts::result, result); }

void Clear()
{
    SetPath(QString());
    SetMask(QString());
    SetResult(QString());
}

} // namespace OpenInterfaceImport
