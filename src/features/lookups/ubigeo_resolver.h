#pragma once

#include "features/lookups/ubigeo.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class UbigeosApi;

// What each request of a resolution fails with when its deadline passes.
struct UbigeoResolverTexts
{
    QString byCodigo = QStringLiteral("La consulta del ubigeo se demoró demasiado (timeout).");
    QString idOf = QStringLiteral("La resolución del ubigeo se demoró demasiado (timeout).");
    QString byId = QStringLiteral("La carga del ubigeo se demoró demasiado (timeout).");
};

// A place of the catalogue from what a form holds: a six-digit code to its
// record, three names to the district's id, an id to its record. Every
// request runs under the deadline and fails with its text there; other
// failures reach the caller as the client reports them. A copy holds all it
// needs, so a resolution outlives the object that started it.
class UbigeoResolver
{
public:
    using Texts = UbigeoResolverTexts;

    explicit UbigeoResolver(UbigeosApi &api, std::chrono::milliseconds deadline = std::chrono::seconds(60),
                            Texts texts = {});

    // Six ASCII digits: the only texts worth asking the catalogue about.
    static bool isCodigo(const QString &text);

    // None for a text that is no code (nothing is asked) and for an unknown code.
    QCoro::Task<std::optional<UbigeoRecord>> byCodigo(QString codigo) const;
    // The code as it is, for callers with a looser rule of their own (the
    // guide forms ask any six characters); the client sends it as one
    // encoded path segment, so it cannot change the path.
    QCoro::Task<std::optional<UbigeoRecord>> byCodigoText(QString codigo) const;
    // None when the catalogue knows no such place, and for a refused or
    // broken answer (the client logs those).
    QCoro::Task<std::optional<qint64>> idOf(QString departamento, QString provincia, QString distrito) const;
    QCoro::Task<UbigeoRecord> byId(qint64 id) const;
    // The names' id, then its record. `stillWanted` is asked between the two:
    // false ends in CancelledException with nothing more sent.
    QCoro::Task<std::optional<UbigeoRecord>> recordOf(QString departamento, QString provincia, QString distrito,
                                                      std::function<bool()> stillWanted = {}) const;

private:
    UbigeosApi *m_api;
    std::chrono::milliseconds m_deadline;
    Texts m_texts;
};
