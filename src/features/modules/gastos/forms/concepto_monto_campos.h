#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/economicos/models/economico.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The amounts of the concepts switched into a plan and their inline amount
// fields, as the recurring and the budget sheets share them: one text per
// field drawn, made from the effective amount on first use and written back
// from the amounts only while the field is not focused; an active concept
// left empty takes its programmed amount.
struct ConceptoMontoCampos
{
    QHash<qint64, Decimal> montos;
    QHash<qint64, QString> campos;
    std::optional<qint64> foco;

    // Blank is none; otherwise the one amount reader's value.
    static std::optional<Decimal> parseMontoTexto(const QString &texto);
    // Two decimals with a point and no grouping above 0, else "".
    static QString textoDeMonto(Decimal monto);
    static Decimal programadoDe(const Economico &economico);

    // The stored amount above 0; else, for an active concept, its field's
    // amount above 0; else its programmed amount.
    Decimal montoEfectivo(const Economico &economico, bool activo) const;
    QString textoCampo(const Economico &economico, bool activo);
    // Before a row is drawn: an unfocused field of an inactive concept
    // without amount shows the programmed amount, any other the stored one.
    void prepararCampoParaFila(const Economico &economico, bool activo);
    void syncCampo(qint64 id);
    // Typed text; stored as an amount only while the concept is active.
    void onMontoFieldChanged(qint64 id, const QString &texto, bool activo);
    // Switched on: the field's amount above 0, else the programmed one when none is stored.
    void aplicarAlActivar(const Economico &economico);
    // Before a save: each active concept's field becomes its amount (or none).
    void aplicarMontosDesdeCampos(const QList<qint64> &activos);
    void quitarCampo(qint64 id);
};
