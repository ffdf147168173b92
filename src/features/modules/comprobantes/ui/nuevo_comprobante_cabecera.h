#pragma once

#include <QWidget>

class NuevoComprobanteSheetState;
class QLabel;

// The header of a confirmed voucher: the "Confirmado" chip, the issuer (or
// the type) with its RUC under it, and the issue date at the right.
class NuevoComprobanteCabeceraConfirmado : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobanteCabeceraConfirmado(const NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    QLabel *principal() const { return m_principal; }
    QLabel *secundaria() const { return m_secundaria; }
    QLabel *fecha() const { return m_fecha; }

private:
    void refrescar();

    const NuevoComprobanteSheetState &m_state;
    QLabel *m_principal;
    QLabel *m_secundaria;
    QLabel *m_fecha;
};
