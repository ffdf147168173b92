#include "features/modules/caja_bancos_estado/ui/transferir_entre_cuentas_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"
#include "features/modules/caja_bancos_estado/forms/transferencia_form.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_theme_data.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/sheet_flow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTagHoja = QStringLiteral("[TransferirEntreCuentasSheet]");

QLabel *seccion(const QString &texto, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

NumberFieldRule reglaMonto()
{
    NumberFieldRule r;
    r.required = true;
    r.range = NumberFieldRule::Range::aboveZero;
    r.requiredMessage = QStringLiteral("Obligatorio");
    r.invalidMessage = QStringLiteral("Monto inválido");
    r.rangeMessage = QStringLiteral("Monto inválido");
    return r;
}

} // namespace

ModuleSheet<bool> *TransferirEntreCuentasSheet::abrir(QWidget *context, CajaBancosController &controller)
{
    if (controller.cuentas().size() < 2) {
        MirethFeedback::warning(QStringLiteral("Necesitas al menos dos cuentas bancarias en Empresa para transferir."));
        return nullptr;
    }
    SheetFlowOptions flow;
    flow.objectName = QStringLiteral("TransferirEntreCuentasSheet");
    return openSheet<bool, &TransferirEntreCuentasSheet::savingChanged>(
        context, flow,
        [&controller](ModuleSheet<bool> &sheet) { return new TransferirEntreCuentasSheet(controller, sheet); },
        std::function<void(std::optional<bool>)>());
}

TransferirEntreCuentasSheet::TransferirEntreCuentasSheet(CajaBancosController &controller, ModuleSheet<bool> &sheet,
                                                         QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_form(new TransferenciaForm(controller, this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *titulo = new QLabel(QStringLiteral("Transferir entre cuentas"), this);
    QFont ft = titulo->font();
    ft.setWeight(QFont::DemiBold);
    ft.setPointSizeF(ft.pointSizeF() * 1.25);
    titulo->setFont(ft);
    col->addWidget(titulo);
    auto *explica = new QLabel(
        QStringLiteral("Mueve fondos entre tus cuentas en la misma moneda. Se valida saldo en origen a la fecha indicada."),
        this);
    explica->setWordWrap(true);
    col->addWidget(explica);

    col->addWidget(seccion(QStringLiteral("Cuentas"), this));
    col->addWidget(new QLabel(QStringLiteral("Desde"), this));
    m_desde = new QComboBox(this);
    m_desde->setObjectName(QStringLiteral("TransferirDesde"));
    col->addWidget(m_desde);
    col->addWidget(new QLabel(QStringLiteral("Hacia"), this));
    m_hacia = new QComboBox(this);
    m_hacia->setObjectName(QStringLiteral("TransferirHacia"));
    col->addWidget(m_hacia);
    m_sinDestino = new QLabel(this);
    m_sinDestino->setWordWrap(true);
    col->addWidget(m_sinDestino);

    col->addWidget(seccion(QStringLiteral("Fecha y monto"), this));
    m_fecha = new QDateEdit(m_form->fecha(), this);
    m_fecha->setObjectName(QStringLiteral("TransferirFecha"));
    m_fecha->setCalendarPopup(true);
    m_fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_fecha->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    col->addWidget(m_fecha);
    KorvanNumberFieldOptions op;
    op.rule = reglaMonto();
    op.label = m_form->origen() ? TransferenciaForm::etiquetaMonto(*m_form->origen()) : QStringLiteral("Monto (PEN)");
    m_monto = new KorvanMoneyField(op, this);
    m_monto->setObjectName(QStringLiteral("TransferirMonto"));
    col->addWidget(m_monto);
    col->addWidget(new QLabel(QStringLiteral("Nota (opcional)"), this));
    m_nota = new QPlainTextEdit(this);
    m_nota->setObjectName(QStringLiteral("TransferirNota"));
    m_nota->setFixedHeight(m_nota->fontMetrics().lineSpacing() * 2 + 16);
    col->addWidget(m_nota);
    m_estado = new QLabel(this);
    m_estado->setObjectName(QStringLiteral("TransferirEstado"));
    m_estado->setWordWrap(true);
    m_estado->hide();
    col->addWidget(m_estado);

    auto *pie = new QHBoxLayout;
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), this);
    m_registrar = new QPushButton(QStringLiteral("Registrar transferencia"), this);
    m_registrar->setObjectName(QStringLiteral("TransferirRegistrar"));
    m_registrar->setDefault(true);
    // Above the footer, so the footer fits a phone's width.
    col->addWidget(m_comprobar);
    pie->addWidget(m_cancelar);
    pie->addWidget(m_registrar, 1);
    col->addLayout(pie);

    connect(m_desde, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { m_form->setOrigen(m_desde->itemData(i).toLongLong()); });
    connect(m_hacia, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { m_form->setDestino(m_hacia->itemData(i).toLongLong()); });
    connect(m_fecha, &QDateEdit::dateChanged, this, [this](QDate d) { m_form->setFecha(d); });
    connect(m_monto->edit(), &QLineEdit::textChanged, this, [this](const QString &t) { m_form->setMontoTexto(t); });
    connect(m_nota, &QPlainTextEdit::textChanged, this, [this] { m_form->setNota(m_nota->toPlainText()); });
    connect(m_cancelar, &QPushButton::clicked, this, [this] { m_sheet.reject(); });
    connect(m_registrar, &QPushButton::clicked, this, [this] { guardar(false); });
    connect(m_comprobar, &QPushButton::clicked, this, [this] { guardar(true); });
    connect(m_form, &TransferenciaForm::changed, this, &TransferirEntreCuentasSheet::refrescar);
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_sinDestino->setStyleSheet(QStringLiteral("color: %1;").arg(t.scheme.error.name()));
    });
    refrescar();
}

void TransferirEntreCuentasSheet::refrescar()
{
    const QSignalBlocker b1(m_desde);
    const QSignalBlocker b2(m_hacia);
    m_desde->clear();
    for (const CuentaBancaria &c : m_form->origenes())
        m_desde->addItem(TransferenciaForm::etiquetaCuenta(c), TransferenciaForm::idLibro(c));
    if (m_form->origen())
        m_desde->setCurrentIndex(m_desde->findData(TransferenciaForm::idLibro(*m_form->origen())));
    m_hacia->clear();
    for (const CuentaBancaria &c : m_form->destinos())
        m_hacia->addItem(TransferenciaForm::etiquetaCuenta(c), TransferenciaForm::idLibro(c));
    if (m_form->destino())
        m_hacia->setCurrentIndex(m_hacia->findData(TransferenciaForm::idLibro(*m_form->destino())));
    const std::optional<QString> aviso = m_form->avisoSinDestino();
    m_hacia->setVisible(!aviso);
    m_sinDestino->setVisible(aviso.has_value());
    m_sinDestino->setText(aviso.value_or(QString()));
    if (m_form->origen()) {
        const QString moneda = m_form->origen()->moneda.trimmed().isEmpty() ? QStringLiteral("PEN")
                                                                           : m_form->origen()->moneda.trimmed();
        m_monto->labelView()->setText(TransferenciaForm::etiquetaMonto(*m_form->origen()));
        m_monto->setCurrencyPrefix(moneda + QLatin1Char(' '));
    }
    const bool guardando = m_form->guardando();
    for (QWidget *w : {static_cast<QWidget *>(m_desde), static_cast<QWidget *>(m_hacia),
                       static_cast<QWidget *>(m_fecha), static_cast<QWidget *>(m_monto), static_cast<QWidget *>(m_nota)})
        w->setEnabled(!guardando && !m_form->bloqueado());
    m_cancelar->setEnabled(!guardando);
    m_registrar->setEnabled(m_form->puedeGuardar());
    m_registrar->setText(guardando ? QStringLiteral("Guardando…") : QStringLiteral("Registrar transferencia"));
    m_comprobar->setVisible(m_form->bloqueado());
    m_comprobar->setEnabled(m_form->puedeComprobar());
    if (!m_form->comprobando().isEmpty()) {
        m_estado->setText(m_form->comprobando());
        m_estado->show();
    }
}

void TransferirEntreCuentasSheet::guardar(bool deNuevo)
{
    if (!deNuevo && !m_monto->check().ok())
        return;
    startDetached(
        [](TransferirEntreCuentasSheet *self, bool otraVez) -> QCoro::Task<void> {
            const AliveGuard alive(self);
            OperationOptions op;
            op.busy = [self](bool saving) { emit self->savingChanged(saving); };
            TransferenciaForm *form = self->m_form;
            const std::function<QCoro::Task<TransferenciaForm::Resultado>()> work = [form, otraVez] {
                return otraVez ? form->comprobarDeNuevo() : form->guardar();
            };
            const OperationOutcome<TransferenciaForm::Resultado> out = co_await runOperation(alive, op, work);
            if (!alive || !out.done())
                co_return;
            const TransferenciaForm::Resultado &r = *out.value;
            if (r.fin == IssueEnd::issued) {
                MirethFeedback::success(r.mensaje);
                self->m_sheet.closeWith(true);
                co_return;
            }
            if (!r.enviado) {
                MirethFeedback::warning(r.mensaje);
                co_return;
            }
            self->m_estado->setText(r.mensaje);
            self->m_estado->show();
            self->refrescar();
        }(this, deNuevo),
        kTagHoja);
}
