#pragma once

#include "core/api/issue_once.h"
#include "features/modules/contabilidad/utils/sire_declaracion_reglas.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ContabilidadRepository;

// The books filed: both, or only one of them.
enum class SireAlcanceLibro { ambos, compras, ventas };

enum class SirePresentacionAviso { exito, advertencia, error };

// What an accept, replace or register sent once came to: the service's
// answer, or the phase record that showed the step done (a lost answer
// found done, or a step SUNAT already held before the send).
struct SireEnvioLibro
{
    QJsonObject datos;
    bool porFase = false;
};

// The waits of the SIRE steps; tests keep the defaults on manual time.
struct SirePresentacionPlazos
{
    // SUNAT's ticket: asked at most this many times, this far apart.
    int preguntasTicket = 8;
    std::chrono::milliseconds entrePreguntasTicket{3000};
    // One phase read after an accept without a ticket.
    std::chrono::milliseconds lecturaFase{25000};
};

// The two SIRE steps of the monthly declaration for one tax period: each
// book's reconciliation summary, last SIRE operation, period closing and
// SIRE phase (kept locally, never moving back), the books filed, and the
// run that accepts or replaces SIRE's proposal, waits for SUNAT's ticket and
// registers the preliminary register. Accept, replace and register go out
// once: after a lost answer the book's phase tells whether the step was
// done, and until it does the book is not offered again.
// A book is a flag: true purchases, false sales; lists run sales first.
class SirePresentacionController : public QObject
{
    Q_OBJECT
public:
    SirePresentacionController(ContabilidadRepository &repo, QString periodo, SirePresentacionPlazos plazos = {},
                               QObject *parent = nullptr);
    ~SirePresentacionController() override;

    const QString &periodo() const { return m_periodo; }
    SireAlcanceLibro alcance() const { return m_alcance; }
    bool cargando() const { return m_cargando; }
    bool ejecutando() const { return m_ejecutando; }
    bool refrescandoFases() const { return m_refrescandoFases; }
    bool cargado() const { return m_cargado; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QJsonObject> &resumenCompras() const { return libro(true).resumen; }
    const std::optional<QJsonObject> &resumenVentas() const { return libro(false).resumen; }
    const std::optional<QJsonObject> &ultimaOperacionCompras() const { return libro(true).ultimaOperacion; }
    const std::optional<QJsonObject> &ultimaOperacionVentas() const { return libro(false).ultimaOperacion; }
    const std::optional<QJsonObject> &cierreCompras() const { return libro(true).cierre; }
    const std::optional<QJsonObject> &cierreVentas() const { return libro(false).cierre; }
    const std::optional<QJsonObject> &faseCompras() const { return libro(true).fase; }
    const std::optional<QJsonObject> &faseVentas() const { return libro(false).fase; }
    const QJsonArray &casillas() const { return m_casillas; }
    const QJsonObject &resumenIgv() const { return m_resumenIgv; }

    QList<bool> librosSeleccionados() const;
    bool incluyeCompras() const { return m_alcance != SireAlcanceLibro::ventas; }
    bool incluyeVentas() const { return m_alcance != SireAlcanceLibro::compras; }
    bool seleccionCuadra() const;
    bool periodoCerrado() const;
    bool sireCompleto() const;
    bool esperaGenerado() const;
    QString textoEsperaGenerado() const;
    const std::optional<QJsonObject> &resumenActual() const;

    QString faseSireEn(bool compras) const;
    QString desEstadoSunatEn(bool compras) const;
    QList<SirePasoFlujo> pasosEn(bool compras) const;
    bool libroConciliadoEn(bool compras) const;
    std::optional<QString> motivoPendienteEn(bool compras) const;
    bool estadoLibroListoEn(bool compras) const;
    bool cerradoEn(bool compras) const;
    bool soloLecturaEn(bool compras) const;
    std::optional<QJsonObject> contrasteDe(bool compras) const;
    SireTotalesLibro totalesEn(bool compras) const;
    // False too while the book's last send is of unknown outcome.
    bool puedeCompletarEn(bool compras) const;

    // What the last run said of a book that did not end well (its error,
    // or the text of a lost answer); none otherwise.
    const std::optional<QString> &lineaLibroEn(bool compras) const { return libro(compras).linea; }
    // The book's last accept, replace or register went out and nobody knows
    // whether SUNAT took it: it is offered only once its phase says.
    bool bloqueadoEn(bool compras) const { return bool(libro(compras).comprobar); }
    bool comprobandoEn(bool compras) const { return libro(compras).comprobando; }

    QCoro::Task<void> cargar();
    QCoro::Task<void> refrescarFasesSunat();
    void setPeriodo(const QString &periodo);
    void setVistaDeclaracion(const QJsonArray &casillas, const QJsonObject &resumenIgv);
    void setIncluyeCompras(bool incluir);
    void setIncluyeVentas(bool incluir);
    // Completes the given books one after the other; returns when the run is over.
    QCoro::Task<void> ejecutarCompletarSeleccion(QList<bool> libros);
    // "Comprobar de nuevo" of a locked book: its phase read once more.
    QCoro::Task<void> comprobarDeNuevo(bool compras);

signals:
    void changed();
    void aviso(SirePresentacionAviso tipo, const QString &texto);

private:
    enum class Completar { listo, pendienteSunat };
    struct Libro
    {
        std::optional<QJsonObject> resumen;
        std::optional<QJsonObject> ultimaOperacion;
        std::optional<QJsonObject> cierre;
        std::optional<QJsonObject> fase;
        std::optional<QString> linea;
        // Set while a send is of unknown outcome: one more look at the phase.
        std::function<QCoro::Task<IssueResult<SireEnvioLibro>>(const QObject *)> comprobar;
        // The phase rank that shows the locked step done.
        int rangoHecho = 0;
        bool comprobando = false;
    };
    struct Corrida;

    Libro &libro(bool compras) { return compras ? m_compras : m_ventas; }
    const Libro &libro(bool compras) const { return compras ? m_compras : m_ventas; }

    QCoro::Task<void> cargarLibro(bool compras, quint64 generacion);
    QCoro::Task<void> leerFaseConLimite(bool compras, quint64 generacion);
    void aplicarFaseRemota(bool compras, const QJsonObject &recibida);
    void aplicarFaseLocal(bool compras, const QString &descripcion, const QString &fase);
    bool aceptaPorVista(bool compras) const;
    bool reemplazaPorVista(bool compras) const;
    void guardarResultadoOp(bool compras, const QJsonObject &respuesta);
    void marcarPreliminarSiYaEsta(bool compras, const QJsonObject &respuesta);
    void marcarFaseTrasAceptarOReemplazar(bool compras, const QJsonObject &respuesta);
    QString ticketDe(bool compras) const;

    QCoro::Task<Corrida> ejecutarLibros(QList<bool> libros, quint64 generacion);
    QCoro::Task<Completar> completarLibro(bool compras, quint64 generacion);
    // Accept, replace or register sent once; the answer, or the phase record
    // that showed the step done. Throws the book's failure otherwise.
    QCoro::Task<SireEnvioLibro> enviarUnaVez(bool compras, int paso, quint64 generacion);
    // True when the ticket finished; false when SUNAT still works on it;
    // throws the last failure when no ask was answered.
    QCoro::Task<bool> esperarTicket(QString ticket);
    void desbloquearSiHecho(bool compras);

    ContabilidadRepository &m_repo;
    SirePresentacionPlazos m_plazos;
    QString m_periodo;
    // Bumped by every period change: an answer for an earlier one changes nothing.
    quint64 m_generacion = 0;
    quint64 m_cargas = 0;
    SireAlcanceLibro m_alcance = SireAlcanceLibro::ambos;
    bool m_cargando = false;
    bool m_ejecutando = false;
    bool m_refrescandoFases = false;
    bool m_cargado = false;
    std::optional<QString> m_error;
    Libro m_compras;
    Libro m_ventas;
    QJsonArray m_casillas;
    QJsonObject m_resumenIgv;
};

// The register's refusals that mean SUNAT is still working on the ticket.
bool esErrorTicketEnProceso(const QString &texto);
// A failure's text as this flow shows it: operationFailureText without a leading "Exception: ".
QString textoFalloSire(const std::exception_ptr &fallo);
