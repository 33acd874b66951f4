/*
 * Builds the layout texts of the document list from constant tables and saves them in the
 * registry. DefaultColumnPresets takes one preset at a time and joins a header, the width and
 * caption of each column, and the indexes of the shown columns; Caption supplies the captions.
 * WriteDefaultColumnPresets stores the finished texts under the presets' names. The tables are
 * tied together only by position, so a column or preset that is inserted or moved in one of them
 * must move in the others too.
 */
#include "vcolumnpresets.h"

#include "vregkey.h"

#include <array>

namespace {

// The position in this table is the column index used by kWidths, kOverrides and kShapes, so the
// order must not change on its own. Equal captions can stand for different columns: "Страниц" is
// both 24 and 40. An entry left out would still compile and leave a null pointer at the end.
const char16_t *const kCaptions[kPresetColumnCount] = {
    u"Важность", u"Составной", u"Подписан", u"Документ входит в поручение", u"Категория", u"Название",
    u"Содержание", u"Состояние", u"Версия", u"Изменен", u"Занял", u"Автор", u"Тип файла", u"Размер",
    u"Распознавание", u"Создан", u"Описание", u"Комментарии к версии", u"Рабочий каталог", u"Полное имя файла",
    u"Стоимость", u"Дата подписи", u"Резолюция", u"Автор подписи", u"Страниц", u"Параграфов", u"Символов",
    u"Слов", u"Строк", u"Байтов", u"Слайдов", u"Примечаний", u"Скрытых слайдов", u"Фрагментов мультимедиа",
    u"Формат презентации", u"Вид документа", u"Корреспондент", u"Дата корреспондента", u"Рег. № корреспондента",
    u"Рег. №", u"Страниц", u"Копий", u"Ответ на рег. №", u"Место хранения", u"Ответ рег. №", u"Дата ответа",
    u"Направлен", u"Кодировка", u"Намерения", u"Дата заема", u"Занят до", u"hDoc", u"Индексирован",
};

// Widths per column, one row per preset in writing order.
constexpr int kPresets = 6;
// The outer index is the column and the inner one the preset: kWidths[5] gives column 5 a width of
// 154 in preset 0 and 87 in preset 4. Rows left out would become zero widths without a compile
// error.
constexpr std::array<std::array<int, kPresets>, kPresetColumnCount> kWidths = {{
    {14, 14, 14, 14, 14, 14},       {17, 17, 17, 17, 17, 17},       {20, 20, 20, 20, 20, 20},
    {21, 21, 21, 21, 21, 21},       {70, 70, 70, 70, 70, 70},       {154, 138, 138, 138, 87, 200},
    {130, 150, 200, 150, 83, 200},  {70, 70, 70, 70, 70, 70},       {52, 94, 94, 94, 30, 46},
    {58, 80, 80, 80, 80, 127},      {71, 90, 90, 90, 90, 90},       {90, 90, 90, 90, 90, 90},
    {150, 150, 150, 150, 150, 104}, {60, 60, 60, 60, 60, 74},       {200, 200, 200, 200, 200, 200},
    {80, 112, 112, 112, 138, 119},  {150, 150, 150, 150, 150, 150}, {150, 200, 150, 200, 200, 200},
    {160, 160, 160, 160, 160, 160}, {160, 160, 160, 160, 160, 160}, {100, 100, 100, 100, 100, 100},
    {100, 100, 100, 100, 100, 100}, {200, 200, 200, 200, 200, 200}, {100, 100, 100, 100, 100, 100},
    {100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 100, 100},
    {100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 100, 100},
    {100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 100, 100},
    {100, 100, 100, 100, 100, 100}, {120, 120, 120, 120, 120, 120}, {70, 100, 70, 70, 70, 70},
    {70, 96, 96, 96, 96, 70},       {70, 139, 83, 83, 83, 70},      {70, 70, 70, 70, 70, 70},
    {70, 86, 86, 86, 86, 70},       {70, 70, 70, 70, 70, 70},       {70, 70, 70, 70, 70, 70},
    {70, 70, 70, 70, 70, 70},       {70, 144, 144, 144, 144, 70},   {70, 71, 71, 71, 71, 70},
    {70, 70, 70, 70, 70, 70},       {70, 70, 70, 70, 70, 70},       {70, 70, 70, 70, 70, 70},
    {83, 83, 83, 83, 83, 170},      {75, 75, 75, 75, 75, 70},       {96, 96, 96, 96, 96, 70},
    {100, 100, 100, 100, 100, 100}, {20, 20, 20, 20, 20, 20},
}};

// Captions that replace the first preset's in one preset.
struct CaptionOverride
{
    // Zero-based position in kShapes.
    int preset;
    int column;
    const char16_t *caption;
};

// Preset 0 has no entry here because kCaptions already holds its wording. Each pair of preset and
// column occurs once, so the order of the entries does not matter.
const CaptionOverride kOverrides[] = {
    {1, 5, u"Заголовок"},        {2, 5, u"Заголовок"},         {3, 5, u"Заголовок"},
    {4, 5, u"Заголовок"},        {1, 6, u"Комментарии"},       {3, 6, u"Комментарии"},
    {5, 6, u"Комментарии"},      {1, 10, u"Держатель"},        {2, 10, u"Держатель"},
    {3, 10, u"Держатель"},       {4, 10, u"Держатель"},        {5, 10, u"Держатель"},
    {1, 15, u"Дата регистрации"}, {2, 15, u"Дата регистрации"}, {3, 15, u"Дата создания"},
    {4, 15, u"Дата"},            {1, 37, u"Исх. дата"},        {1, 39, u"Вх. номер"},
    {2, 39, u"Вх. номер"},       {3, 39, u"Исх. номер"},       {4, 39, u"Вх. номер"},
    {1, 42, u"Ответ на"},        {2, 42, u"Ответ на"},         {3, 42, u"Ответ на"},
    {4, 42, u"Ответ на"},        {1, 44, u"Ответ"},            {2, 44, u"Ответ"},
    {3, 44, u"Ответ"},           {4, 44, u"Ответ"},            {3, 46, u"Копии направлены"},
    {4, 46, u"Копии направлены"}, {5, 50, u"Дата возврата"},
};

struct PresetShape
{
    const char16_t *name;
    // Column indexes from left to right; their number also goes into the layout's header.
    QList<int> shown;
};

// The position here is the preset number in kWidths and kOverrides: "Исходящие" is preset 3.
const PresetShape kShapes[kPresets] = {
    {u"Внутренние", {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 49, 48, 50, 13}},
    {u"Входящие", {0, 2, 3, 35, 37, 39, 15, 36, 5, 46, 43, 42, 44, 45}},
    {u"Входящие 2", {3, 39, 15, 38, 37, 36, 5, 6, 46, 43, 44, 45}},
    {u"Исходящие", {0, 2, 3, 35, 39, 15, 36, 5, 46, 43, 42, 44, 45}},
    {u"Орг.-распорядительный", {0, 2, 3, 11, 21, 5, 6, 13}},
    {u"Проводник", {5, 8, 13, 12, 9, 6, 15}},
};

// An override wins over the common caption: column 39 is "Исх. номер" in preset 3 but "Рег. №" in
// preset 0, which finds no override.
QString Caption(int preset, int column)
{
    for (const CaptionOverride &o : kOverrides) {
        if (o.preset == preset && o.column == column)
            return QString::fromUtf16(o.caption);
    }
    return QString::fromUtf16(kCaptions[column]);
}

} // namespace

QList<VColumnPreset> DefaultColumnPresets()
{
    QList<VColumnPreset> presets;
    for (int p = 0; p < kPresets; ++p) {
        const PresetShape &shape = kShapes[p];
        // The first preset shows 14 columns, so its text begins with "(53,14)".
        QString layout = QStringLiteral("(%1,%2)").arg(kPresetColumnCount).arg(shape.shown.size());
        for (int c = 0; c < kPresetColumnCount; ++c) {
            const QString caption = Caption(p, c);
            // The length, in UTF-16 units, marks where a caption ends, since captions may contain
            // blanks themselves. Column 0 of the first preset becomes " 14 8 Важность". The
            // caption is filled in last, so a percent sign in it could not be taken for a
            // placeholder.
            layout += QStringLiteral(" %1 %2 %3").arg(kWidths[c][p]).arg(caption.size()).arg(caption);
        }
        for (int index : shape.shown)
            layout += QStringLiteral(" %1").arg(index);
        presets.append({QString::fromUtf16(shape.name), layout});
    }
    return presets;
}

bool WriteDefaultColumnPresets(const QString &programKey)
{
    VRegKey key;
    if (key.Create(VRegistry::CurrentUser, programKey + QStringLiteral("\\ClientStandardView"), QString(),
                   VRegistry::OptionNonVolatile, VRegistry::KeyWrite)
        != VRegistry::Success)
        return false;
    for (const VColumnPreset &preset : DefaultColumnPresets())
        key.SetStringValue(preset.layout, preset.name);
    return true;
}
