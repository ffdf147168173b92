/*
 * Shows a spinner while the catalogue of descriptions is read, then swaps in one of two editors.
 * The constructor starts load, and load ends in showField unless the operation was stopped. Until
 * an editor exists m_text holds the text; afterwards text, setText and editor go to whichever
 * field was built, and edits in either one leave through changed.
 */
#include "features/modules/servicios/ui/servicio_sheet_material_field.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "widgets/circular_progress_indicator.h"

#include <QDebug>
#include <QPlainTextEdit>
#include <QVBoxLayout>

MaterialDescripcionConCatalogoField::MaterialDescripcionConCatalogoField(
    ServiciosController &controller, const MaterialDescripcionCatalogoOverlayField::Options &options,
    const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_text(text)
    , m_spinner(new CircularProgressIndicator(18, 2.0))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(14);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // A constructor cannot await, so the request runs on by itself. It holds the controller by
    // reference, so the controller has to outlive it.
    startDetached(load(controller), QStringLiteral("[MaterialDescripcionConCatalogoField]"));
}

QString MaterialDescripcionConCatalogoField::text() const
{
    // Typing does not update m_text, so an existing editor is asked first and m_text answers only
    // until there is one.
    if (m_catalogoField)
        return m_catalogoField->text();
    if (m_plain)
        return m_plain->toPlainText();
    return m_text;
}

void MaterialDescripcionConCatalogoField::setText(const QString &text)
{
    m_text = text;
    // The plain editor skips an equal text, because setPlainText would reset its cursor and undo
    // history.
    if (m_catalogoField)
        m_catalogoField->setText(text);
    else if (m_plain && m_plain->toPlainText() != text)
        m_plain->setPlainText(text);
}

QPlainTextEdit *MaterialDescripcionConCatalogoField::editor() const
{
    if (m_catalogoField)
        return m_catalogoField->editor();
    return m_plain;
}

QCoro::Task<void> MaterialDescripcionConCatalogoField::load(ServiciosController &controller)
{
    const AliveGuard alive(this);
    const std::function<QCoro::Task<QStringList>()> leer = [&controller] {
        return controller.listDescripcionesCargaCatalogo();
    };
    const OperationOutcome<QStringList> leido = co_await runOperation<QStringList>(alive, {}, leer);
    if (leido.exception) {
        try {
            std::rethrow_exception(leido.exception);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[MaterialDescripcionConCatalogoField] catálogo:" << e.what();
        } catch (...) {
            qWarning("[MaterialDescripcionConCatalogoField] catálogo falló");
        }
    }
    // The login ended: the field goes with it. Any other failure falls back to the plain field.
    if (leido.stopped())
        co_return;
    const std::optional<QStringList> catalogo = leido.value;
    if (catalogo) {
        MaterialDescripcionCatalogoOverlayField::Options options = m_options;
        // An empty catalogue is still a success: the field with suggestions is built and only its
        // hint changes.
        if (catalogo->isEmpty() && !options.hintTextCatalogoVacio.isEmpty())
            options.hintText = options.hintTextCatalogoVacio;
        // m_text is read after the await, so a setText made during loading reaches the new field.
        m_catalogoField = new MaterialDescripcionCatalogoOverlayField(options, *catalogo, m_text);
        connect(m_catalogoField, &MaterialDescripcionCatalogoOverlayField::changed, this,
                &MaterialDescripcionConCatalogoField::changed);
        showField(m_catalogoField);
    } else {
        m_plain = materialDescripcionEditor(m_options.prefixIconInventory);
        // Filled before textChanged is connected, so the initial text does not count as an edit.
        m_plain->setPlainText(m_text);
        MaterialDescripcionCatalogoOverlayField::Options options = m_options;
        if (!options.hintTextSinCatalogo.isEmpty())
            options.hintText = options.hintTextSinCatalogo;
        QWidget *decorated = materialDescripcionFormField(m_plain, options);
        connect(m_plain, &QPlainTextEdit::textChanged, this, &MaterialDescripcionConCatalogoField::changed);
        showField(decorated);
    }
}

void MaterialDescripcionConCatalogoField::showField(QWidget *field)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Deleting a layout item leaves its widget alive, so the spinner is deleted separately below.
    // Clearing its pointer is also what turns loading() false.
    while (QLayoutItem *item = column->takeAt(0))
        delete item;
    delete m_spinner;
    m_spinner = nullptr;
    column->addWidget(field);
    column->addStretch(1);
    setFocusProxy(field);
}
