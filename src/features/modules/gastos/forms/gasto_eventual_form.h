#pragma once

#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/gastos_ambito.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the sheet does with the expense it was given.
enum class GastoEventualModo {
    nuevo,       // nothing given: a new draft
    borrador,    // a draft: edit, save, confirm
    confirmado,  // its own read-only view
    soloLectura, // any other state ("anulado", …): every input locked
};

// The eventual-expense form apart from its widgets: typed inputs, the mode,
// the three steps' completeness and the inputs a save sends.
class GastoEventualForm
{
public:
    GastoEventualForm(GastosAmbitoModulo ambito, std::optional<GastoEventual> abierto, QDate hoy);

    GastosAmbitoModulo ambito() const { return m_ambito; }
    bool esAdmin() const { return m_ambito == GastosAmbitoModulo::administrativo; }
    GastoEventualModo modo() const { return m_modo; }
    bool bloqueado() const { return m_modo == GastoEventualModo::confirmado || m_modo == GastoEventualModo::soloLectura; }
    const std::optional<GastoEventual> &abierto() const { return m_abierto; }

    // The whole catalogue (inactive concepts included) and whether it is
    // loading; the concept of the opened expense settles once it is known.
    void setCatalogo(const QList<Economico> &catalogo, bool cargando);
    const QList<Economico> &eventuales() const { return m_eventuales; }
    // The units this user may choose (active and within their rights).
    void setEjecutoras(const QList<Ejecutora> &activas);
    const QList<Ejecutora> &ejecutoras() const { return m_ejecutoras; }

    QStringList genericas() const;
    QStringList especificas() const;
    QStringList grupos() const;

    std::optional<qint64> unidad() const { return m_unidad; }
    const std::optional<QString> &generica() const { return m_generica; }
    const std::optional<QString> &especifica() const { return m_especifica; }
    const std::optional<QString> &grupo() const { return m_grupo; }
    // None for a draft whose stored date does not read, until one is picked.
    std::optional<QDate> fecha() const { return m_fecha; }
    QString montoTexto() const { return m_montoTexto; }
    QString descripcion() const { return m_descripcion; }

    void elegirUnidad(std::optional<qint64> idEjecutora);
    void elegirGenerica(const QString &generica);
    void elegirEspecifica(const QString &especifica);
    void elegirGrupo(const QString &grupo);
    void setFecha(QDate fecha);
    void setMontoTexto(const QString &texto) { m_montoTexto = texto; }
    void setDescripcion(const QString &texto) { m_descripcion = texto; }

    std::optional<Economico> conceptoElegido() const;
    bool paso1Completo() const;
    bool paso2Completo() const;
    bool conceptoHabilitado() const { return bloqueado() || paso1Completo(); }
    bool detalleHabilitado() const { return bloqueado() || paso2Completo(); }
    // The amount typed, above 0; none otherwise ("Monto no válido").
    std::optional<Decimal> monto() const;
    static QString normalizeDescripcion(const QString &texto);

    // What a save sends; none while the steps or the amount are incomplete.
    // A new draft without a date takes today; an update leaves it out.
    std::optional<GastoEventualEntrada> entrada() const;
    // A listed draft that holds what a save sent (concept, unit, date, amount).
    static bool esElGuardado(const GastoEventual &fila, const GastoEventualEntrada &enviado);

private:
    QList<Economico> candidatos() const;
    void asentarConcepto(bool cargando);

    GastosAmbitoModulo m_ambito;
    std::optional<GastoEventual> m_abierto;
    GastoEventualModo m_modo = GastoEventualModo::nuevo;
    QDate m_hoy;
    QList<Economico> m_catalogo;
    QList<Economico> m_eventuales;
    QList<Ejecutora> m_ejecutoras;
    bool m_conceptoAsentado = false;
    std::optional<qint64> m_unidad;
    std::optional<QString> m_generica;
    std::optional<QString> m_especifica;
    std::optional<QString> m_grupo;
    std::optional<QDate> m_fecha;
    QString m_montoTexto;
    QString m_descripcion;
};
