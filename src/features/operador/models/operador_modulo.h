#pragma once

#include <QList>
#include <QString>

#include <optional>

// One module of the operator app: its id, its title and its two icons
// (outlined when not selected, filled when selected).
struct OperadorModulo
{
    QString id;
    QString label;
    QString icon;
    QString selectedIcon;

    bool operator==(const OperadorModulo &) const = default;
};

// The five operator modules, in order: home, trips, expenses, vouchers, settings.
const QList<OperadorModulo> &operadorModulos();
// The three work modules of the bottom bar: trips, expenses, vouchers.
const QList<OperadorModulo> &operadorModulosBarraTrabajo();

// Exact, case-sensitive match against the five ids.
bool esModuloOperador(const QString &id);
std::optional<OperadorModulo> operadorModuloPorId(const QString &id);
