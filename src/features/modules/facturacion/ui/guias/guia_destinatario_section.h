#pragma once

#include "features/modules/clientes/models/cliente.h"

#include <QWidget>

class ClientesController;
class PartyLookup;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class RegisterLookupButton;

// The fields of one guide party bound to its look-up: the customer catalogue,
// the document type, the number with its look-up button and notice, and the
// name. Typing reaches the look-up through textEdited and activated only;
// what the look-up sets is shown under signal blockers, so it is never taken
// for typing.
class GuiaParteFields : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString otroLabel = QStringLiteral("Otro destinatario");
        // Motives "02" and "04": the catalogue, type and number are the issuer's.
        bool bloqueado = false;
        bool enviando = false;
    };

    GuiaParteFields(PartyLookup &parte, ClientesController &clientes, Options options, QWidget *parent = nullptr);

    void setOptions(const Options &options);
    // The active customers sorted by name in lower case.
    QList<Cliente> clientesActivos() const;

    QComboBox *catalogoBox() const { return m_catalogo; }
    QComboBox *tipoBox() const { return m_tipo; }
    QLineEdit *numeroField() const { return m_numero; }
    RegisterLookupButton *lookupButton() const { return m_lookup; }
    QLabel *avisoLabel() const { return m_aviso; }
    QLineEdit *nombreField() const { return m_nombre; }

private:
    void sync();
    void syncCatalogo();

    PartyLookup &m_parte;
    ClientesController &m_clientes;
    Options m_options;
    QComboBox *m_catalogo;
    QComboBox *m_tipo;
    QLineEdit *m_numero;
    RegisterLookupButton *m_lookup;
    QLabel *m_aviso;
    QLineEdit *m_nombre;
    QWidget *m_numeroWrap = nullptr;
    QWidget *m_nombreWrap = nullptr;
};

// The consignee of the shipper's guide, with the buyer block for motive "03".
// The form hosts it and hands it the motive and its busy flag.
class GuiaDestinatarioSection : public QWidget
{
    Q_OBJECT
public:
    GuiaDestinatarioSection(PartyLookup &destinatario, PartyLookup &comprador, ClientesController &clientes,
                            QWidget *parent = nullptr);

    void setMotivo(const QString &codigo);
    void setEnviando(bool enviando);
    bool compradorActivo() const { return m_compradorActivo; }
    void activarComprador();
    // Hides the buyer and resets every buyer value.
    void quitarComprador();

    GuiaParteFields *destinatarioFields() const { return m_dest; }
    GuiaParteFields *compradorFields() const { return m_comp; }
    QLabel *hintLabel() const { return m_hint; }
    QToolButton *agregarCompradorButton() const { return m_agregar; }

signals:
    // The buyer block was shown or removed.
    void compradorActivoCambiado(bool activo);

private:
    void sync();

    PartyLookup &m_compradorParte;
    QString m_motivo;
    bool m_enviando = false;
    bool m_compradorActivo = false;
    QLabel *m_hint;
    GuiaParteFields *m_dest;
    QWidget *m_compBlock;
    GuiaParteFields *m_comp;
    QToolButton *m_agregar;
    QToolButton *m_quitar;
};
