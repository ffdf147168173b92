#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/pago.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/general/record_search_index.h"
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"
#include "features/modules/cobros/models/cobro.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

#include <optional>

// How a statement row is marked and coloured.
enum class TipoMovimiento { ingreso, salida, transferencia, saldoInicial };

// One row of an account statement.
struct MovimientoItem
{
    // The business day; none when the source had none (such rows sort last).
    std::optional<QDate> fecha;
    QString descripcion;
    std::optional<QString> detalle;
    // As the source gives it, in cents; its direction is `esIngreso`.
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    bool esIngreso = false;
    bool esTransferencia = false;
    bool esSaldoInicial = false;
    std::optional<Decimal> itf;
    // 1 for a payment's bank commission, which follows its payment.
    int subOrden = 0;
    std::optional<qint64> idRef;
    std::optional<QDateTime> fechaCreacion;
    std::optional<qint64> idEconomico;
    std::optional<QString> ambito;
    // The running balance after this row.
    std::optional<Decimal> saldo;

    TipoMovimiento tipo() const;
    bool operator==(const MovimientoItem &) const = default;
};

// What a statement is built from: the movements of every loaded month (gap
// months between the chosen ones included, so the balance leaves none out),
// and which months are shown.
struct EstadoCuentaFuente
{
    QList<Cobro> cobros;
    QList<Pago> pagos;
    QList<TransferenciaInternaLine> transferencias;
    QHash<qint64, QString> ejecutorasPorPago;
    Decimal saldoApertura;
    bool usaSaldoAnteriorMes = false;
    QString moneda = QStringLiteral("PEN");
    // None: every month is shown.
    MesesSeleccion mesesVisibles;
};

namespace estado_cuenta {

// "Banco · Alias", either alone, or "Cuenta" when both are blank.
QString etiquetaCuentaPar(const std::optional<QString> &alias, const std::optional<QString> &banco);
bool esMetodoEfectivo(const QString &metodo);

// The source's movements as rows, unsorted and without balances.
QList<MovimientoItem> filasDeMovimientos(const EstadoCuentaFuente &fuente);
// Date, then creation moment (its date when none), then id, then commission
// after payment; undated rows go last. A strict weak order.
bool antes(const MovimientoItem &a, const MovimientoItem &b);
// The opening row, then every movement in order with its running balance;
// rows of months not shown are left out after their balance was counted.
QList<MovimientoItem> construir(const EstadoCuentaFuente &fuente);

// The rows' search: texts folded once per statement; "id 42" keeps the rows of
// record 42 whatever their kind.
class Busqueda
{
public:
    Busqueda();
    void setFilas(QList<MovimientoItem> filas);
    const QList<MovimientoItem> &filas() const { return m_indice.items(); }
    // Indices into filas(), in order.
    QList<int> indices(const QString &texto) const;
    QList<MovimientoItem> filtrar(const QString &texto) const;

private:
    RecordSearchIndex<MovimientoItem> m_indice;
};

} // namespace estado_cuenta

class EconomicosRepository;

// The economic area of statement rows that do not carry one, looked up in the
// catalogue by concept id or by the "generic · specific" name of the row, in
// batches: every missing id at once, then every missing name. Each view keeps
// its own; an id or name already asked for is not asked again while it runs,
// and one not found is asked again with the next rows.
class AmbitosEconomicos
{
public:
    struct Pendientes
    {
        QList<qint64> ids;
        QStringList nombres;
        bool vacio() const { return ids.isEmpty() && nombres.isEmpty(); }
    };
    struct Hallazgos
    {
        QHash<qint64, QString> porId;
        QHash<QString, QString> porNombre;
    };

    // "combustible|diésel" for "Combustible · Diésel"; none without two parts.
    static std::optional<QString> claveNombre(const QString &descripcion);
    // The row's area: its own, else the one found for its concept or name.
    std::optional<QString> ambito(const MovimientoItem &fila) const;
    // What the rows still need, marked as being looked up. The table leaves
    // transfers out of the name look-up; the narrow list does not.
    Pendientes pedir(const QList<MovimientoItem> &filas, bool nombresDeTransferencias);
    // Failed requests give nothing; never throws.
    static QCoro::Task<Hallazgos> buscar(EconomicosRepository &repositorio, Pendientes pendientes);
    void adoptar(const Pendientes &pedidos, const Hallazgos &hallazgos);

private:
    QHash<qint64, QString> m_porId;
    QHash<QString, QString> m_porNombre;
    QSet<qint64> m_idsEnCurso;
    QSet<QString> m_nombresEnCurso;
};
