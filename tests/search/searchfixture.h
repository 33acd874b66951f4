#pragma once

#include "docsfixture.h"

#include "vsearchquery.h"

#include <QSet>

// An archive part of the test's own under the sample archive: three
// documents, two by the administrator and one by ivanov, with words in their
// text, in a folder every user may use.
class SearchE2E : public DocsE2E
{
protected:
    void SetUp() override
    {
        DocsE2E::SetUp();
        if (HasFatalFailure())
            return;
        m_folder = NewFolder(QStringLiteral("Кварц-проверка"));
        ASSERT_GT(m_folder, 0);
        m_supply = NewDocument(m_folder, QStringLiteral("Кварц-отчёт о поставке"),
                               QByteArray("Отгрузка цемента прошла в срок."));
        m_repair = NewDocument(m_folder, QStringLiteral("Кварц-отчёт о ремонте"),
                               QByteArray("Ремонт кровли завершён, подрядчик доволен."));
        m_ivanov = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
        ASSERT_TRUE(m_ivanov->status.Succeeded()) << m_ivanov->status.GetText().toStdString();
        m_note = NewDocumentWithFile(*m_ivanov, m_folder, QStringLiteral("Кварц-записка"),
                                     QByteArray("Прошу выделить цемент для ремонта склада."));
        ASSERT_GT(m_supply, 0);
        ASSERT_GT(m_repair, 0);
        ASSERT_GT(m_note, 0);
    }

    static QSet<QString> TitlesOf(const VDocumentRecordArray &records)
    {
        QSet<QString> names;
        for (const VDocumentRecord &record : records)
            names.insert(record.GetName());
        return names;
    }

    int32_t m_folder = -1;
    int32_t m_supply = -1;
    int32_t m_repair = -1;
    int32_t m_note = -1;
    std::unique_ptr<TestClient> m_ivanov;
};
