/*
 * Sets up a SIRE book controller whose requests run through the real repository and API to a
 * FakeService. Banco registers an answer for each route it knows before it builds the controller;
 * a test may replace a route and then act on ctrl. What comes back is read from two sides: the
 * notices collected from the controller's signal and the requests the service recorded. The
 * helpers above Banco build the JSON and ZIP bodies for those answers.
 */
#pragma once

#include "features/modules/contabilidad/api/contabilidad_api.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/sire/controllers/sire_libro_controller.h"

#include "fake_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace sire_test {

using namespace std::chrono_literals;

inline constexpr qint64 kTechoPrueba = 4096;
// The final slash matters: routes are made by appending to this text, and pedidos() cuts off
// exactly its length.
inline const QString kRaiz = QStringLiteral("/api/auth/contabilidad/sire/");
inline const QString kClaveSol = QStringLiteral("Cl4veSol!x9");
inline const QString kSecreto = QStringLiteral("S3cr3t-cliente-77");
inline const QString kTokenSire = QStringLiteral("tok-sire-abc123");

// Short limits, so a test that leaves a request hanging waits less than half a second. The limit
// without a ticket is 100 ms longer than the other three.
inline ContabilidadPlazos plazosCortos()
{
    ContabilidadPlazos p;
    p.general = 300ms;
    p.largo = 300ms;
    p.descargaConTicket = 300ms;
    p.descargaSinTicket = 400ms;
    return p;
}

inline QByteArray compacto(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A book listing as the service answers it.
inline QByteArray listado(const QList<QJsonObject> &filas)
{
    // An empty list still gives an object with an empty "items" array.
    QJsonArray a;
    for (const QJsonObject &f : filas)
        a.append(f);
    return compacto(QJsonObject{{"items", a}});
}

// A ZIP with no entries: only its end record.
inline QByteArray zipVacio()
{
    // The four signature bytes and 18 zero bytes make 22, the length of an end record without a
    // comment; the zeros are its entry counts, sizes and offsets.
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

inline QJsonObject procesado()
{
    QJsonArray nuevos{QJsonObject{{"row_crc", "n1"}, {"tipo", "01"}}, QJsonObject{{"row_crc", "n2"}, {"tipo", "01"}}};
    // Reuses the two new rows, so their row_crc values agree in both arrays. The counts must match
    // the rows: 2 new, 1 duplicate (v1) and 0 errors make the total of 3.
    QJsonArray todos{QJsonObject{{"row_crc", "v1"}, {"tipo", "01"}}, nuevos.at(0), nuevos.at(1)};
    return QJsonObject{{"nuevos", 2}, {"duplicados_bd", 1}, {"errores", 0}, {"total_raw", 3},
                       {"registros_procesados", todos}, {"registros_nuevos", nuevos}};
}

// One SIRE book screen's state over a fake service whose routes answer well
// until a test changes them.
struct Banco
{
    explicit Banco(bool compras, SireLibroDependencias deps = {})
    {
        TokenProvider getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider getOrg = [] { return QStringLiteral("12"); };
        repo = std::make_unique<ContabilidadRepository>(std::make_unique<ContabilidadApi>(
            fake.baseUrl(), std::move(getToken), std::move(getOrg), plazosCortos(), kTechoPrueba));
        fake.on("GET", kRaiz + "organizacion", FakeResponse::json(200, R"({"ruc":"20601234567"})"));
        fake.on("GET", kRaiz + "credenciales",
                FakeResponse::json(200, compacto(QJsonObject{{"tiene_credenciales", true},
                                                             {"client_id", "cid-1"},
                                                             {"client_secret", kSecreto},
                                                             {"usuario_sol", "USUARIO1"},
                                                             {"clave_sol", kClaveSol}})));
        fake.on("POST", kRaiz + "token", FakeResponse::json(200, compacto(QJsonObject{{"access_token", kTokenSire}})));
        fake.on("POST", kRaiz + "compras/resumen-oficial/sincronizar", FakeResponse::json(200, R"({"ok":true})"));
        const QString libro = compras ? "compras" : "ventas";
        fake.on("POST", kRaiz + libro + "/descargar", FakeResponse{200, zipVacio(), {{"Content-Type", "application/zip"}}});
        fake.on("POST", kRaiz + libro + "/subir", FakeResponse::json(200, compacto(procesado())));
        fake.on("POST", kRaiz + libro + "/guardar", FakeResponse::json(200, R"({"insertados":2,"actualizados":1})"));
        fake.on("GET", kRaiz + libro, FakeResponse::json(200, listado({})));
        // Counts ventas notices unless the test brought its own callback, in which case
        // avisosVentas stays 0. This has to happen before deps is moved into the controller. The
        // lambda holds this, so a Banco must stay where it was built.
        if (!deps.avisarLibroVentas)
            deps.avisarLibroVentas = [this] { ++avisosVentas; };
        ctrl = std::make_unique<SireLibroController>(*repo, &periodos, compras, std::move(deps));
        QObject::connect(ctrl.get(), &SireLibroController::aviso, ctrl.get(),
                         [this](SireAvisoTipo tipo, const QString &texto) { avisos.append({tipo, texto}); });
    }

    QStringList avisosDe(SireAvisoTipo tipo) const
    {
        QStringList out;
        for (const auto &[t, texto] : avisos)
            if (t == tipo)
                out << texto;
        return out;
    }

    // Method and path after the root, in order: "GET organizacion", …
    QStringList pedidos() const
    {
        // Cuts by length without looking at the text, so it assumes that every recorded path
        // starts with kRaiz. An upload to the purchases book reads "POST compras/subir".
        QStringList out;
        for (const FakeRequest &r : fake.requests())
            out << QString::fromLatin1(r.method) + ' ' + r.path.mid(kRaiz.size());
        return out;
    }

    FakeService fake;
    std::unique_ptr<ContabilidadRepository> repo;
    FinanzasPeriodoStore periodos;
    int avisosVentas = 0;
    QList<std::pair<SireAvisoTipo, QString>> avisos;
    // Last on purpose: it is destroyed first, while the repository, the periods and the notice
    // list it works with still exist.
    std::unique_ptr<SireLibroController> ctrl;
};

} // namespace sire_test
