#pragma once

#include "features/general/ui/material_descripcion_field.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class CircularProgressIndicator;
class QPlainTextEdit;
class ServiciosController;

// The cargo field as the catalogue request goes: a small spinner while it
// runs, then the field with suggestions, or the plain field when it failed.
// The text lives here, so it is kept across the swap.
class MaterialDescripcionConCatalogoField : public QWidget
{
    Q_OBJECT
public:
    MaterialDescripcionConCatalogoField(ServiciosController &controller,
                                        const MaterialDescripcionCatalogoOverlayField::Options &options,
                                        const QString &text = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool loading() const { return m_spinner != nullptr; }
    // Set once the catalogue came; none while it loads or when it failed.
    MaterialDescripcionCatalogoOverlayField *catalogoField() const { return m_catalogoField; }
    // The editor on show (the plain one after a failure); none while loading.
    QPlainTextEdit *editor() const;

signals:
    void changed();

private:
    QCoro::Task<void> load(ServiciosController &controller);
    void showField(QWidget *field);

    MaterialDescripcionCatalogoOverlayField::Options m_options;
    QString m_text;
    CircularProgressIndicator *m_spinner = nullptr;
    MaterialDescripcionCatalogoOverlayField *m_catalogoField = nullptr;
    QPlainTextEdit *m_plain = nullptr;
};
