#pragma once

#include "core/api/api_client.h"
#include "core/api/operation.h"
#include "theme/korvan_text_style.h"

#include <QColor>
#include <QJsonObject>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QWidget;

// Small views the members and roles panels share.
namespace acceso_ui {

using StyleOf = std::function<KorvanTextStyle(const QWidget *)>;

// A label whose style follows the theme.
QLabel *label(const QString &text, StyleOf style, QWidget *parent = nullptr);
StyleOf bodySmallMuted();
StyleOf bodySmallIn(std::function<QColor(const QWidget *)> color);
StyleOf titleSmallWeight(int weight);

// A push button with a Material icon; `filled` uses the brand colours.
QPushButton *button(const QString &icon, const QString &text, bool filled, QWidget *parent = nullptr);
// A circular spinner shown in place of a button's icon while it is busy.
void setBusy(QPushButton *button, bool busy, const QString &idleText, const QString &busyText, const QString &icon);

// The colour at that opacity.
QColor withAlpha(QColor color, double alpha);


// Where the members, roles and executing-units clients of the panels go.
struct Conexion
{
    QString baseUrl;
    TokenProvider getToken;
    OrgIdProvider getOrgId;
};
// The given base URL (the build-time one when blank), with the token and the
// organisation read from the stores at every call.
Conexion conexionAlmacenada(const QString &baseUrl);

// An access operation's options: the failure in the client's own sentence,
// toasted as an error; what the user entered stays for another try.
OperationOptions opcionesConAviso();

// An asynchronous yes/no question; `done` gets true only for the accept button.
void confirmar(QWidget *parent, const QString &title, const QString &text, const QString &acceptLabel,
               std::function<void(bool)> done);
// The same question awaited: true only for the accept button; false when it
// goes with its window.
QCoro::Task<bool> preguntar(QWidget *parent, QString title, QString text, QString acceptLabel);

} // namespace acceso_ui
