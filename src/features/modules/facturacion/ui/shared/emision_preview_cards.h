#pragma once

#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class EditorSeccionPreviewTrigger;
class OneShotTimer;
class QLabel;
class QToolButton;

// A label over a rounded box with its value (two lines at most). The
// placeholder look (a value fixed later) wins over the emphasised one.
class EmisionPreviewCampoValor : public QWidget
{
    Q_OBJECT
public:
    EmisionPreviewCampoValor(const QString &label, const QString &value, bool placeholder = false,
                             bool emphasis = false, QWidget *parent = nullptr);
    QString label() const;
    QString value() const;
    bool placeholder() const { return m_placeholder; }
    bool emphasis() const { return m_emphasis; }

private:
    void restyle();
    QLabel *m_label;
    QFrame *m_box;
    QLabel *m_value;
    bool m_placeholder;
    bool m_emphasis;
};

enum class EmisionPreviewGuiaTipo { remitente, transportista };

// A related guide: its series and number, or "taken from the service" when issuing.
class EmisionPreviewGuiaDocumentoCard : public QFrame
{
    Q_OBJECT
public:
    EmisionPreviewGuiaDocumentoCard(const QString &title, const QString &numero, bool alEmitir,
                                    EmisionPreviewGuiaTipo tipo, QWidget *parent = nullptr);

private:
    void restyle();
    EmisionPreviewGuiaTipo m_tipo;
    QLabel *m_title;
};

// The description, selectable, with a copy button; a copy says so for 1 s.
class EmisionPreviewDescripcionBox : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMensajeMs = 1000;
    explicit EmisionPreviewDescripcionBox(const QString &descripcion, QWidget *parent = nullptr);
    ~EmisionPreviewDescripcionBox() override;
    QToolButton *copyButton() const { return m_copy; }
    QLabel *message() const { return m_message; }

private:
    void copy();
    void restyle();
    QString m_descripcion;
    QLabel *m_text;
    QToolButton *m_copy;
    QLabel *m_message;
    std::unique_ptr<OneShotTimer> m_timer;
};

// The origin and destination of a transport detraction.
class EmisionPreviewRutaTransporteCard : public QFrame
{
    Q_OBJECT
public:
    explicit EmisionPreviewRutaTransporteCard(const ComprobanteEmisionPreviewData &d, QWidget *parent = nullptr);
};

// One numbered section of the voucher preview.
struct EmisionPreviewSectionEntry
{
    using Body = std::function<QWidget *(QWidget *context, const ComprobanteEmisionPreviewData &)>;
    QString numero;
    QString titulo;
    Body body;

    // The template editor's section card in its preview form.
    QWidget *toCard(QWidget *context, const ComprobanteEmisionPreviewData &d,
                    EditorSeccionPreviewTrigger *trigger = nullptr) const;
};

class ComprobanteEmisionPreviewSections
{
public:
    static QList<EmisionPreviewSectionEntry> entries(QWidget *context, bool detraccion, bool documentos,
                                                     bool direccionEntrega, bool observaciones, bool credito);
};

// The elements of the "Documentos" and "Detracción" sections.
QList<QWidget *> documentosPreviewChildren(QWidget *context, const ComprobanteEmisionPreviewData &d);
QList<QWidget *> detraccionPreviewChildren(QWidget *context, const ComprobanteEmisionPreviewData &d);
// A vertical column of the children at full width.
QWidget *emisionPreviewColumna(const QList<QWidget *> &children, int spacing = 8);
// Two widgets side by side, 8 px apart, stretched by their weights.
QWidget *emisionPreviewFila(QWidget *a, QWidget *b, int pesoA = 1, int pesoB = 1);
