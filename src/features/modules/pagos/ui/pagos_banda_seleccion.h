#pragma once

#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/gasto_pendiente.h"
#include "widgets/finanzas_sheet_views.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The floating selection band of the payables screen: what the ticked
// expenses still owe, how many they are, "Quitar selección" and the
// register button, which the drafts menu hangs from.
class PagosBandaSeleccion : public QWidget
{
    Q_OBJECT
public:
    PagosBandaSeleccion(std::function<void()> onQuitar, std::function<void(QWidget *boton)> onRegistrar,
                        QWidget *parent = nullptr);

    // The ticked expenses, the account for registering (none: "Elige cuenta")
    // and whether they are one draft.
    void mostrar(const QList<GastoPendiente> &gastos, const std::optional<CuentaBancaria> &cuenta, bool unicoBorrador);

    FinanzasSelectionGlassFabRow *fila() const { return m_fila; }
    FinanzasModalSheetFab *boton() const { return m_boton; }

private:
    std::function<void()> m_onQuitar;
    std::function<void(QWidget *)> m_onRegistrar;
    QPointer<FinanzasSelectionGlassFabRow> m_fila;
    QPointer<FinanzasModalSheetFab> m_boton;
};
