#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A certificate file as the picker hands it over.
struct CertificadoElegido
{
    QByteArray bytes;
    QString nombre;
};

// The dialogs the e-invoicing card opens; tests put their own in, the real
// ones are used where one is empty.
struct EmpresaFiscalDialogs
{
    // None when cancelled.
    std::function<QCoro::Task<std::optional<CertificadoElegido>>()> elegirCertificado;
    // (title, message) → the typed password, trimmed and not empty, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString, QString)> pedirPassword;
};
