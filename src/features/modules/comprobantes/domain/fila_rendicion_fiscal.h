#pragma once

#include <QList>
#include <QString>

#include <optional>

// How purchase vouchers justify the expenses of one payment.
enum class ComprobanteFiscalFlowMode {
    // Each expense by its own voucher(s): "por_gasto", read also as "cada_gasto".
    porGasto,
    // The payment as a whole: "para_todos".
    paraTodos,
    // Numbered groups of the payment's expenses: "agrupacion_libre".
    agrupacionLibre,
    // Not given or not recognised.
    desconocido,
};

// A `comprobante_modo` text, trimmed and lower-cased.
ComprobanteFiscalFlowMode comprobanteFiscalFlowModeFromRaw(const std::optional<QString> &raw);

struct GastoPendiente;

// The unit that purchase vouchers justify: one expense line of a per-expense
// payment, one whole para-todos payment, or one group of a payment's free
// grouping.
class FilaRendicionFiscal
{
public:
    FilaRendicionFiscal(ComprobanteFiscalFlowMode modo, qint64 idGasto, QList<qint64> idsGasto,
                        std::optional<qint64> idPago, std::optional<qint64> idAplicacion, std::optional<qint64> grupo);

    // The row of an expense row with the payment and mode resolved for it.
    // The group markers of its `meta_json` win over both: such a row is the
    // group's, whatever the caller resolved.
    static FilaRendicionFiscal fromResolved(const GastoPendiente &gasto, std::optional<qint64> idPago,
                                            ComprobanteFiscalFlowMode modo);

    ComprobanteFiscalFlowMode modo() const { return m_modo; }
    qint64 idGasto() const { return m_idGasto; }
    // The group's expenses ascending, or the row's one expense.
    const QList<qint64> &idsGasto() const { return m_idsGasto; }
    std::optional<qint64> idPago() const { return m_idPago; }
    std::optional<qint64> idAplicacion() const { return m_idAplicacion; }
    std::optional<qint64> grupo() const { return m_grupo; }

    // Free grouping by mode or by a group number.
    bool agrupada() const;

    // The key vouchers are assigned under; none for a plain expense.
    std::optional<QString> assignmentKey() const;
    // "gr:", "pago:", "ap:", "gasto:…:pago:" or "g:": each kind of row has its
    // own prefix, so two rows never share a key unless they are the same
    // unit. Selections are keyed by it.
    QString groupingKey() const;
    QString selectionDedupeKey() const;
    // The integer identity older callers keep. Its ranges overlap (application
    // 150003 and group 3 of payment 15 both give -150003): never key a
    // selection by it.
    qint64 defaultCheckboxKey() const;
    // Vouchers found through the payment (and group) rather than the line.
    bool usaRelacionPorPago() const;

    bool operator==(const FilaRendicionFiscal &) const = default;

private:
    struct Claves
    {
        std::optional<QString> asignacion;
        QString agrupacion;
        qint64 casilla = 0;
    };
    Claves claves() const;

    ComprobanteFiscalFlowMode m_modo;
    qint64 m_idGasto;
    QList<qint64> m_idsGasto;
    std::optional<qint64> m_idPago;
    std::optional<qint64> m_idAplicacion;
    std::optional<qint64> m_grupo;
};
