/*
 * Provides the editors for the sections of the receipt PDF settings, and the coroutines that load
 * and upload the company logo. The editors share one EmpresaComprobantePdfState: input calls its
 * methods, and its changed signal runs sync() or rebuild(), which copy the state back into the
 * widgets. The logo coroutines hold an AliveGuard on the state, because it may be destroyed while
 * they are suspended. buildComprobantePdfSectionBody chooses the editor for a section.
 */
#include "features/modules/empresa/ui/empresa_comprobante_pdf_editors.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/api/operation.h"
#include "core/io/local_document.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/ui/empresa_finanzas_parts.h"
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_fields.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace empresa_finanzas_ui;

namespace {

const QString kTagLogo = QStringLiteral("[EmpresaLogoPdf]");

QLabel *mutedLine(const QString &text, QWidget *parent)
{
    QLabel *l = textoMuted(text, parent);
    l->setWordWrap(true);
    return l;
}

QLabel *boldLine(const QString &text, QWidget *parent)
{
    return acceso_ui::label(text, acceso_ui::titleSmallWeight(700), parent);
}

// There is no default case, so a compiler can warn when a new keyboard kind is not handled. Plain
// text, and a value outside the enum, end at ImhNone.
Qt::InputMethodHints hintsFor(ComprobantePdfTeclado teclado)
{
    switch (teclado) {
    case ComprobantePdfTeclado::telefono: return Qt::ImhDialableCharactersOnly;
    case ComprobantePdfTeclado::email: return Qt::ImhEmailCharactersOnly;
    case ComprobantePdfTeclado::url: return Qt::ImhUrlCharactersOnly;
    case ComprobantePdfTeclado::texto: break;
    }
    return Qt::ImhNone;
}

// A read-only line of the company's own data: icon, label above, value or a muted placeholder.
QWidget *filaSoloLectura(const QString &icon, const QString &label, QLabel *&value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(10);
    auto *iconLabel = new QLabel(row);
    iconLabel->setPixmap(MaterialIcons::icon(icon, KorvanTheme::brandIconColor(parent)).pixmap(20, 20));
    h->addWidget(iconLabel, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(acceso_ui::label(label, acceso_ui::bodySmallMuted(), row));
    // Handed back through the reference parameter so the caller can fill it later; the row owns
    // it, so the pointer must not be used after the row is gone.
    value = new QLabel(row);
    value->setWordWrap(true);
    texts->addWidget(value);
    h->addLayout(texts, 1);
    return row;
}

// Shows the trimmed value in the normal text colour, or the placeholder in the muted one. A value
// of blanks counts as empty.
void mostrarValorOPlaceholder(QLabel *label, const QString &valor, const QString &placeholder)
{
    const QString v = valor.trimmed();
    label->setText(v.isEmpty() ? placeholder : v);
    const QColor color = v.isEmpty() ? KorvanTheme::of(label).scheme.onSurfaceVariant : KorvanTheme::of(label).scheme.onSurface;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    // Records which of the two is on show, so it can be read without comparing texts or colours.
    label->setProperty("muted", v.isEmpty());
}

// One switch row: icon, title, a subtitle of at most two lines, the switch at the end.
QWidget *filaSwitch(const QString &icon, const QString &title, const QString &subtitle, bool on,
                    std::function<void(bool)> onToggle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(12);
    auto *iconLabel = new QLabel(row);
    iconLabel->setPixmap(MaterialIcons::icon(icon, KorvanTheme::brandIconColor(parent)).pixmap(22, 22));
    h->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(acceso_ui::label(title, acceso_ui::titleSmallWeight(600), row));
    if (!subtitle.isEmpty()) {
        QLabel *sub = textoMuted(subtitle, row);
        sub->setWordWrap(true);
        // At most two lines; the rest is cut.
        sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
        // The label may be cut, so the tooltip carries the whole text.
        sub->setToolTip(subtitle);
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    auto *sw = new QCheckBox(row);
    setKorvanStyleVariant(sw, KorvanStyleVariant::switchToggle);
    // Set before toggled is connected, so building a row that starts switched on does not call
    // onToggle.
    sw->setChecked(on);
    // The checkbox has no text of its own, so the title is given to it as the name that assistive
    // tools read.
    sw->setAccessibleName(title);
    // The row is the context object, which ends the connection when the row is destroyed. The
    // handler keeps its own copy of onToggle.
    QObject::connect(sw, &QCheckBox::toggled, row, [onToggle](bool v) { onToggle(v); });
    h->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

// The switches of the rows in the layout (rows being replaced are still children until deleted).
// The logo fitted inside its area, centred, with rounded corners.
class LogoView : public QWidget
{
public:
    explicit LogoView(QWidget *parent) : QWidget(parent) {}
    // A null image is accepted and leaves the area blank at the next repaint.
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        // Scales up as well as down. A 400 x 100 image in a 200 x 120 area becomes 200 x 50, and
        // target then starts at (0, 35).
        QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath path;
        path.addRoundedRect(target, 8, 8);
        // The path is a clip and not a drawn border: it cuts the corners off the image painted
        // next.
        p.setClipPath(path);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The accounts and wallets editors: an intro line, the rows of switches and
// the line shown when there are none.
struct SwitchList
{
    // The struct carries plain pointers; the widgets belong to the editor they were built in.
    QWidget *rowsBox;
    QVBoxLayout *rows;
    QLabel *vacio;
};

// Installs the layout on the editor, so call it once for each editor and before any other layout
// is set. It returns the parts that the editor has to update later.
SwitchList buildSwitchList(QWidget *editor, const QString &intro, const QString &vacio)
{
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(mutedLine(intro, editor));
    // rows starts null because its layout can be created only once rowsBox exists.
    SwitchList list{new QWidget(editor), nullptr, mutedLine(vacio, editor)};
    list.rows = new QVBoxLayout(list.rowsBox);
    list.rows->setContentsMargins(0, 0, 0, 0);
    list.rows->setSpacing(4);
    column->addWidget(list.rowsBox);
    column->addWidget(list.vacio);
    return list;
}

// Keeps the order of the layout, and skips items without a widget and rows without a checkbox.
// Both list editors use it to find the switches they set from the state.
QList<QCheckBox *> switchesOf(QVBoxLayout *rows)
{
    QList<QCheckBox *> out;
    for (int i = 0; i < rows->count(); ++i)
        if (QWidget *row = rows->itemAt(i)->widget())
            if (auto *sw = row->findChild<QCheckBox *>())
                out.append(sw);
    return out;
}

} // namespace

// ------------------------------------------------------------------- Logo

QCoro::Task<std::optional<LogoElegido>> elegirLogoConDialogo(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Logo"), QString(),
                                                      QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp)"));
    // An empty path means the dialog was cancelled. That gives no value at all, unlike a chosen
    // file that cannot be read.
    if (path.isEmpty())
        co_return std::nullopt;
    PlatformFile file{QFileInfo(path).fileName(), path, std::nullopt};
    QCoro::Task<std::optional<QByteArray>> lectura = readPlatformFileBytes(file);
    const std::optional<QByteArray> bytes = co_await std::move(lectura);
    // A failed read is passed on as empty bytes instead of nullopt, so validar() can reject it
    // with a message.
    LogoElegido elegido{bytes.value_or(QByteArray()), file.name};
    co_return elegido;
}

// Returns the reason for refusing the file, or nullopt when it is accepted. nombre is an output:
// it receives the trimmed name once the bytes are known not to be empty, so use it only after
// acceptance.
std::optional<QString> comprobante_pdf_logo::validar(const LogoElegido &archivo, QString &nombre)
{
    if (archivo.bytes.isEmpty())
        return QStringLiteral("No se pudo leer la imagen seleccionada.");
    // A missing name becomes logo.png, which passes the type test. A name of blanks is not empty
    // here, is trimmed to nothing on the next line and fails that test.
    nombre = archivo.nombre.isEmpty() ? QStringLiteral("logo.png") : archivo.nombre;
    nombre = nombre.trimmed();
    // The type is judged by the ending of the name, in either case: "Foto.PNG" is accepted and
    // "foto.gif" is not.
    const QString lower = nombre.toLower();
    const bool tipoValido = lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpg"))
                            || lower.endsWith(QLatin1String(".jpeg")) || lower.endsWith(QLatin1String(".webp"));
    if (!tipoValido)
        return QStringLiteral("Usa PNG, JPG o WEBP.");
    // A file of exactly maxBytes is still accepted.
    if (archivo.bytes.size() > maxBytes)
        return QStringLiteral("El logo no debe exceder 2 MB.");
    return std::nullopt;
}

// Asks first whether there is a logo and fetches the image only if there is, so a company without
// one costs a single request.
QCoro::Task<void> cargarLogoEmpresa(EmpresaComprobantePdfState &state, EmpresaRepository &repository)
{
    // Created before the first suspension, while the reference is still certain to be valid.
    const AliveGuard alive(&state);
    // The flag comes down with what was read, in one notification.
    state.setLogoLoading(true);
    // Carries both answers out of the operation together, so the state can take them in one call.
    // bytes stays empty when there is no logo to fetch.
    struct Leido
    {
        bool tieneLogo = false;
        std::optional<QByteArray> bytes;
    };
    // Kept in a local variable during the co_await: a lambda coroutine reads its captures from the
    // lambda object, which therefore has to outlive the running task.
    const std::function<QCoro::Task<Leido>()> leer = [&repository]() -> QCoro::Task<Leido> {
        const QJsonObject answer = co_await repository.getBrandingLogo();
        Leido leido;
        // Only a JSON true counts: a missing key, null, 1 or the string "true" all mean no logo.
        leido.tieneLogo = answer.value(QStringLiteral("tiene_logo")) == QJsonValue(true);
        if (leido.tieneLogo)
            leido.bytes = co_await repository.fetchBrandingLogoImageBytes();
        co_return leido;
    };
    // No failure handler is set, unlike in the upload below; a failed load is recorded through
    // setLogoFallido().
    const OperationOptions silencio;
    const OperationOutcome<Leido> outcome = co_await runOperation<Leido>(alive, silencio, leer);
    // done() and failed() are tested separately, so an outcome that is neither leaves the state
    // untouched.
    if (outcome.done())
        state.setLogoLeido(outcome.value->tieneLogo, outcome.value->bytes);
    else if (outcome.failed())
        state.setLogoFallido();
}

// Runs picking, checking and uploading in that order. logoSubido() is reached only when all three
// succeed; a cancelled dialog ends quietly, and a refused file ends with its message.
QCoro::Task<void> seleccionarYSubirLogoEmpresa(EmpresaComprobantePdfState &state, EmpresaRepository &repository,
                                               ElegirLogo elegir)
{
    const AliveGuard alive(&state);
    // A call made during a load or an upload returns at once, before a picker is opened; so does a
    // call with an empty picker.
    if (state.logoUploading() || state.logoLoading() || !elegir)
        co_return;
    std::optional<LogoElegido> archivo;
    // Calling elegir() and awaiting its task can both throw, so both are inside the try. The
    // message is shown only if the state is still alive.
    try {
        QCoro::Task<std::optional<LogoElegido>> pick = elegir();
        archivo = co_await std::move(pick);
    } catch (...) {
        if (alive)
            MirethFeedback::error(QStringLiteral("No se pudo leer la imagen seleccionada."));
        co_return;
    }
    // The state may have been destroyed while the picker was open, so it is tested before anything
    // else is done with it.
    if (!alive || !archivo)
        co_return;
    QString nombre;
    if (const std::optional<QString> rechazo = comprobante_pdf_logo::validar(*archivo, nombre)) {
        MirethFeedback::error(*rechazo);
        co_return;
    }
    // The bytes are captured as a copy, which QByteArray makes cheap by sharing its data, and
    // archivo stays usable for logoSubido() below.
    const std::function<QCoro::Task<void>()> subir = [&repository, bytes = archivo->bytes, nombre]() -> QCoro::Task<void> {
        co_await repository.uploadBrandingLogo(bytes, nombre);
    };
    OperationOptions options{.words = operationFriendlyText};
    // Drives logoUploading(), the flag tested at the top of this function and by the logo editor's
    // button.
    options.busy = [&state](bool on) { state.setLogoUploading(on); };
    options.showFailure = &MirethFeedback::error;
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, options, subir);
    // Anything but a finished upload ends here, so neither the state nor the success message can
    // claim a new logo too early.
    if (!outcome.done())
        co_return;
    // The state receives the bytes that were just uploaded, with no second download here.
    state.logoSubido(archivo->bytes);
    MirethFeedback::success(QStringLiteral("Logo actualizado. Se verá en los PDF de comprobantes."));
}

// ------------------------------------------------------------------- Text editors

EmpresaComprobantePdfCamposEditor::EmpresaComprobantePdfCamposEditor(EmpresaComprobantePdfState &state,
                                                                     ComprobantePdfSection section, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_section(section)
{
    setObjectName(QStringLiteral("comprobantePdfEditor_") + comprobantePdfSectionLabel(section));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Only this section creates the two read-only company lines. The other sections leave
    // m_telefono and m_correo unassigned here, which is why sync() tests them before use.
    if (section == ComprobantePdfSection::contacto) {
        column->addWidget(mutedLine(QStringLiteral("El chip Contacto controla si el teléfono y correo de Empresa "
                                                   "(cabecera del PDF) y estos contactos adicionales se imprimen."),
                                    this));
        column->addWidget(filaSoloLectura(QStringLiteral("phone"), QStringLiteral("Teléfono Empresa (cabecera PDF)"),
                                          m_telefono, this));
        column->addWidget(filaSoloLectura(QStringLiteral("email_outlined"),
                                          QStringLiteral("Correo Empresa (cabecera PDF)"), m_correo, this));
        column->addWidget(boldLine(QStringLiteral("Contactos adicionales"), this));
    }
    // One input is made for each entry, one-line or multi-line by its number of lines. The key
    // links the input to its text in the state and to its place in m_lines or m_texts.
    for (const ComprobantePdfCampoTexto &campo : comprobantePdfCamposDe(section)) {
        // The handlers below capture this copy, so they do not depend on the list being iterated.
        const QString key = campo.key;
        if (campo.lineas <= 1) {
            CampoTexto c = campoTexto(campo.label, campo.icon, QString(), this);
            c.edit->setObjectName(QStringLiteral("comprobantePdf_") + key);
            c.edit->setInputMethodHints(hintsFor(campo.teclado));
            // Only typing is reported by textEdited, so text set by sync() does not come back as
            // an edit.
            connect(c.edit, &QLineEdit::textEdited, this, [this, key](const QString &t) { m_state.setTexto(key, t); });
            m_lines.insert(key, c.edit);
            column->addWidget(c.field);
        } else {
            auto *edit = new QPlainTextEdit(this);
            edit->setObjectName(QStringLiteral("comprobantePdf_") + key);
            edit->setTabChangesFocus(true);
            const int line = edit->fontMetrics().lineSpacing();
            // Height for the requested lines plus 18 pixels: 3 lines with a spacing of 16 give 16
            // * 3 + 18 = 66.
            edit->setFixedHeight(line * campo.lineas + 18);
            edit->setAccessibleName(campo.label);
            // The same box as the one-line fields, the icon at the top left inside it.
            auto *icon = new QLabel(edit);
            // Mouse events pass through the icon to what lies beneath it, so it does not get in
            // the way of clicks.
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            icon->move(12, 10);
            followKorvanTheme(edit, [edit, icon, iconName = campo.icon] {
                const KorvanColorScheme &sc = KorvanTheme::of(edit).scheme;
                icon->setPixmap(MaterialIcons::icon(iconName, sc.onSurfaceVariant).pixmap(20, 20));
                icon->adjustSize();
                // The left padding of 36 keeps the text clear of the icon, which starts at 12 and
                // is 20 wide, so it ends at 32. Change these numbers together.
                edit->setStyleSheet(
                    QStringLiteral("QPlainTextEdit { background-color: %1; border: 1px solid %2; border-radius: 12px;"
                                   " padding: 4px 8px 4px 36px; } QPlainTextEdit:focus { border: 2px solid %3; }")
                        .arg(korvan_color::cssColor(korvan_color::withAlpha(sc.surfaceContainerLowest, 0.5)),
                             korvan_color::cssColor(sc.outlineVariant), korvan_color::cssColor(sc.accent())));
            });
            auto *field = new KorvanLabeledField(edit, this);
            field->setLabelText(campo.label);
            // textChanged also fires when sync() calls setPlainText, so sync() has to block
            // signals around that call.
            connect(edit, &QPlainTextEdit::textChanged, this, [this, key, edit] {
                m_state.setTexto(key, edit->toPlainText());
            });
            m_texts.insert(key, edit);
            column->addWidget(field);
        }
    }
    connect(&m_state, &EmpresaComprobantePdfState::changed, this, &EmpresaComprobantePdfCamposEditor::sync);
    sync();
}

// Runs once at construction and then on each change of the state, including changes that started
// in one of these fields.
void EmpresaComprobantePdfCamposEditor::sync()
{
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it)
        sincronizar(it.value(), m_state.texto(it.key()));
    for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
        const QString t = m_state.texto(it.key());
        // An editor that already matches is left alone, because setPlainText would move the cursor
        // to the start and clear the undo history. The blocker keeps a real update from being
        // written back to the state.
        if (it.value()->toPlainText() != t) {
            const QSignalBlocker block(it.value());
            it.value()->setPlainText(t);
        }
    }
    if (m_telefono)
        mostrarValorOPlaceholder(m_telefono, m_state.identidad().telefonoContacto,
                                 QStringLiteral("Sin teléfono en Empresa"));
    if (m_correo)
        mostrarValorOPlaceholder(m_correo, m_state.identidad().emailContacto, QStringLiteral("Sin correo en Empresa"));
}

// ------------------------------------------------------------------- Logo editor

EmpresaComprobantePdfLogoEditor::EmpresaComprobantePdfLogoEditor(EmpresaComprobantePdfState &state,
                                                                 std::function<void()> subirLogo, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("comprobantePdfEditor_Logo"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(boldLine(QStringLiteral("Logo en comprobantes PDF"), this));
    column->addWidget(mutedLine(QStringLiteral("PNG, JPG o WEBP · máx. 2 MB. Se guarda en la nube y aparece en "
                                               "facturas, boletas y otros PDF emitidos."),
                                this));
    // The pages are chosen by index in sync(), so the order of the addWidget calls matters: 0 is
    // the spinner, 1 the image and 2 the placeholder.
    m_area = new QStackedWidget(this);
    m_area->setFixedHeight(120);
    auto *spinnerBox = new QWidget(m_area);
    auto *sl = new QVBoxLayout(spinnerBox);
    sl->addWidget(new CircularProgressIndicator(28, 3, spinnerBox), 0, Qt::AlignCenter);
    m_area->addWidget(spinnerBox);
    m_imagen = new LogoView(m_area);
    m_imagen->setObjectName(QStringLiteral("comprobantePdfLogoImagen"));
    m_area->addWidget(m_imagen);
    auto *placeholder = new QFrame(m_area);
    placeholder->setObjectName(QStringLiteral("comprobantePdfLogoPlaceholder"));
    // The rule is tied to the frame's object name; without a selector the border would also apply
    // to the labels inside.
    placeholder->setStyleSheet(QStringLiteral("#comprobantePdfLogoPlaceholder { border: 1px solid palette(mid); "
                                              "border-radius: 12px; }"));
    auto *pl = new QVBoxLayout(placeholder);
    pl->setAlignment(Qt::AlignCenter);
    auto *icon = new QLabel(placeholder);
    icon->setPixmap(
        MaterialIcons::icon(QStringLiteral("image_outlined"), KorvanTheme::of(this).scheme.onSurfaceVariant).pixmap(36, 36));
    pl->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *sinLogo = textoMuted(QStringLiteral("Sin logo configurado"), placeholder);
    sinLogo->setWordWrap(false);
    pl->addWidget(sinLogo, 0, Qt::AlignHCenter);
    m_area->addWidget(placeholder);
    column->addWidget(m_area);
    m_boton = new EmpresaUploaderToggle(QStringLiteral("upload_outlined"), QStringLiteral("Subir logo"), this);
    m_boton->setObjectName(QStringLiteral("comprobantePdfLogoBoton"));
    // The state is checked again at the click, in addition to the button being disabled in sync(),
    // and an empty subirLogo is tolerated.
    connect(m_boton, &QPushButton::clicked, this, [this, subirLogo] {
        if (!m_state.logoLoading() && !m_state.logoUploading() && subirLogo)
            subirLogo();
    });
    column->addWidget(m_boton);
    connect(&m_state, &EmpresaComprobantePdfState::changed, this, &EmpresaComprobantePdfLogoEditor::sync);
    sync();
}

// Gives the page on show, numbered as in the constructor: 0 spinner, 1 image, 2 placeholder.
int EmpresaComprobantePdfLogoEditor::areaIndex() const
{
    return m_area->currentIndex();
}

void EmpresaComprobantePdfLogoEditor::sync()
{
    const std::optional<QByteArray> &bytes = m_state.logoBytes();
    // Loading takes precedence over bytes already held, so a reload shows the spinner. An upload
    // does not change the page; only the button reports it.
    if (m_state.logoLoading()) {
        m_area->setCurrentIndex(0);
    } else if (bytes && !bytes->isEmpty()) {
        // sync() runs on each change of the state, so the image is decoded again only when the
        // bytes differ from those last shown.
        if (*bytes != m_shownBytes) {
            m_shownBytes = *bytes;
            static_cast<LogoView *>(m_imagen)->setImage(QImage::fromData(m_shownBytes));
        }
        m_area->setCurrentIndex(1);
    } else {
        m_area->setCurrentIndex(2);
    }
    const bool busy = m_state.logoLoading() || m_state.logoUploading();
    // An upload in progress decides the text first, then whether there is a logo. The page above
    // depends on the bytes, while this text depends on hasLogo().
    m_boton->setLabel(m_state.logoUploading() ? QStringLiteral("Subiendo…")
                      : m_state.hasLogo()     ? QStringLiteral("Cambiar logo")
                                              : QStringLiteral("Subir logo"));
    m_boton->setIconName(m_state.hasLogo() ? QStringLiteral("change_circle_outlined") : QStringLiteral("upload_outlined"));
    m_boton->setBusy(busy);
    m_boton->setEnabled(!busy);
}

// ------------------------------------------------------------------- Accounts editor

EmpresaComprobantePdfCuentasEditor::EmpresaComprobantePdfCuentasEditor(EmpresaComprobantePdfState &state,
                                                                       QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("comprobantePdfEditor_Cuentas"));
    const SwitchList list = buildSwitchList(
        this,
        QStringLiteral("Activa las cuentas que quieres imprimir en MEDIOS DE PAGO. La cuenta de detracciones (BN) ya "
                       "aparece en el bloque Detracción del PDF; por defecto no se incluye aquí. Para crear o editar "
                       "cuentas, ve a Finanzas."),
        QStringLiteral("No tienes cuentas activas. Regístralas en la pestaña Finanzas."));
    m_rowsBox = list.rowsBox;
    m_rows = list.rows;
    m_vacio = list.vacio;
    connect(&m_state, &EmpresaComprobantePdfState::changed, this, &EmpresaComprobantePdfCuentasEditor::rebuild);
    rebuild();
}

// The pointers are valid until construirFilas() next replaces the rows.
QList<QCheckBox *> EmpresaComprobantePdfCuentasEditor::switches() const
{
    return switchesOf(m_rows);
}

// Compares a signature of the active accounts with the one the rows were built for, makes new rows
// if they differ, and then sets the switches from the selection in the state.
void EmpresaComprobantePdfCuentasEditor::rebuild()
{
    using namespace empresa_finanzas;
    QList<CuentaBancaria> activas;
    for (const CuentaBancaria &c : m_state.cuentasEmpresa())
        if (c.esActivo)
            activas.append(c);
    // Account 7 at bank "Uno", type "corriente", number 123, no CCI, in PEN gives
    // "7:Uno:corriente:123::PEN". A change in a field that is not part of this text would not
    // rebuild the rows.
    QStringList firma;
    // The five texts go in through a single arg() call, so a percent sequence inside one of them
    // is not taken for a placeholder.
    for (const CuentaBancaria &c : activas)
        firma << QStringLiteral("%1:%2:%3:%4:%5:%6")
                     .arg(c.idCuenta)
                     .arg(c.banco, c.tipoCuenta, c.numeroCuenta.value_or(QString()), c.cci.value_or(QString()), c.moneda);
    const QString builtFor = firma.join(QLatin1Char('|'));
    m_vacio->setVisible(activas.isEmpty());
    m_rowsBox->setVisible(!activas.isEmpty());
    // Rows are made again only when the accounts change; a toggle only moves its switch.
    if (builtFor != m_builtFor || m_rows->count() != activas.size())
        construirFilas(activas, builtFor);
    // Done on each run, with or without new rows. Without the blocker, setChecked would fire
    // toggled and call the state again during its own notification.
    for (QCheckBox *sw : switches()) {
        const QSignalBlocker block(sw);
        sw->setChecked(m_state.cuentasSeleccionadas().contains(sw->property("pdfCuenta").toLongLong()));
    }
}

// Stores the signature together with the rows it describes, so that the next rebuild() can tell
// whether they still fit.
void EmpresaComprobantePdfCuentasEditor::construirFilas(const QList<CuentaBancaria> &activas, const QString &builtFor)
{
    using namespace empresa_finanzas;
    m_builtFor = builtFor;
    vaciar(m_rows);
    for (const CuentaBancaria &c : activas) {
        const bool detracciones = esCuentaDetraccionesEmpresa(c);
        QStringList sub = {subtituloCuentaEmpresaLista(c)};
        const QString cci = c.cci.value_or(QString()).trimmed();
        // The CCI appears for ordinary accounts only: the detraction account and petty cash leave
        // it out, and a blank one adds nothing.
        if (!detracciones && !esCajaChicaEmpresa(c) && !cci.isEmpty())
            sub << QStringLiteral("CCI ") + cci;
        const qint64 id = c.idCuenta;
        // A guarded pointer instead of the reference, so a toggle that arrives after the state is
        // destroyed does nothing.
        QPointer<EmpresaComprobantePdfState> state(&m_state);
        m_rows->addWidget(filaSwitch(detracciones ? QStringLiteral("savings_outlined")
                                                  : QStringLiteral("account_balance_outlined"),
                                     tituloCuentaEmpresa(c), sub.join(QStringLiteral(" · ")),
                                     m_state.cuentasSeleccionadas().contains(id),
                                     [state, id](bool on) {
                                         if (state)
                                             state->toggleCuentaVisibleEnPdf(id, on);
                                     },
                                     m_rowsBox));
        // Ties the switch to its account, which rebuild() reads back to look up the selection. The
        // row just added is the last item and filaSwitch always puts a checkbox in it, so
        // findChild finds one.
        m_rows->itemAt(m_rows->count() - 1)->widget()->findChild<QCheckBox *>()->setProperty("pdfCuenta", id);
    }
}

// ------------------------------------------------------------------- Wallets editor

EmpresaComprobantePdfBilleterasEditor::EmpresaComprobantePdfBilleterasEditor(EmpresaComprobantePdfState &state,
                                                                             QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("comprobantePdfEditor_Billeteras"));
    const SwitchList list = buildSwitchList(
        this,
        QStringLiteral("Activa las billeteras que quieres imprimir en el comprobante. Para vincular Yape, Plin u otras, "
                       "ve a Finanzas."),
        QStringLiteral("No hay billeteras con número registrado. Configúralas en Finanzas."));
    m_rowsBox = list.rowsBox;
    m_rows = list.rows;
    m_vacio = list.vacio;
    connect(&m_state, &EmpresaComprobantePdfState::changed, this, &EmpresaComprobantePdfBilleterasEditor::rebuild);
    rebuild();
}

QList<QCheckBox *> EmpresaComprobantePdfBilleterasEditor::switches() const
{
    return switchesOf(m_rows);
}

// Works like the accounts editor, but takes the list as the state offers it, without filtering,
// and identifies a wallet by a text key instead of a number.
void EmpresaComprobantePdfBilleterasEditor::rebuild()
{
    const QList<ComprobantePdfBilleteraItem> items = m_state.billeterasPdfDisponibles();
    // Key "k1", label "Uno", number 999 and no detail give "k1:Uno:999:". The key is included
    // because the switches are tied to it.
    QStringList firma;
    for (const ComprobantePdfBilleteraItem &b : items)
        firma << b.key + QLatin1Char(':') + b.label + QLatin1Char(':') + b.numero + QLatin1Char(':')
                     + b.detalle.value_or(QString());
    const QString builtFor = firma.join(QLatin1Char('|'));
    m_vacio->setVisible(items.isEmpty());
    m_rowsBox->setVisible(!items.isEmpty());
    // The row count is compared as well, so a layout that does not hold one row for each wallet is
    // built again even if the text matches.
    if (builtFor != m_builtFor || m_rows->count() != items.size())
        construirFilas(items, builtFor);
    // Signals are blocked so that showing the selection does not count as the user changing it.
    for (QCheckBox *sw : switches()) {
        const QSignalBlocker block(sw);
        sw->setChecked(m_state.billeterasSeleccionadas().contains(sw->property("pdfBilletera").toString()));
    }
}

// Makes one row for each wallet; the rows keep only the key, so they do not depend on the items
// list after this call.
void EmpresaComprobantePdfBilleterasEditor::construirFilas(const QList<ComprobantePdfBilleteraItem> &items,
                                                          const QString &builtFor)
{
    m_builtFor = builtFor;
    vaciar(m_rows);
    for (const ComprobantePdfBilleteraItem &b : items) {
        QStringList sub = {b.numero};
        // The detail is optional: number 999 alone gives "999", and with the detail "Ventas" it
        // gives "999 · Ventas".
        if (b.detalle && !b.detalle->isEmpty())
            sub << *b.detalle;
        const QString key = b.key;
        QPointer<EmpresaComprobantePdfState> state(&m_state);
        m_rows->addWidget(filaSwitch(QStringLiteral("account_balance_wallet_outlined"), b.label,
                                     sub.join(QStringLiteral(" · ")), m_state.billeterasSeleccionadas().contains(key),
                                     [state, key](bool on) {
                                         if (state)
                                             state->toggleBilleteraVisibleEnPdf(key, on);
                                     },
                                     m_rowsBox));
        // rebuild() finds the wallet of a switch through this property, so its name must be the
        // same in both places.
        m_rows->itemAt(m_rows->count() - 1)->widget()->findChild<QCheckBox *>()->setProperty("pdfBilletera", key);
    }
}

// ------------------------------------------------------------------- Factory

QWidget *buildComprobantePdfSectionBody(ComprobantePdfSection section, EmpresaComprobantePdfState &state,
                                        std::function<void()> subirLogo, QWidget *parent)
{
    // Contact, networks and texts share one editor class, which picks its fields by the section
    // passed in. subirLogo is used for the logo only. The new widget belongs to parent, so with a
    // null parent the caller has to delete it.
    switch (section) {
    case ComprobantePdfSection::contacto:
    case ComprobantePdfSection::redes:
    case ComprobantePdfSection::textos: return new EmpresaComprobantePdfCamposEditor(state, section, parent);
    case ComprobantePdfSection::logo: return new EmpresaComprobantePdfLogoEditor(state, std::move(subirLogo), parent);
    case ComprobantePdfSection::cuentas: return new EmpresaComprobantePdfCuentasEditor(state, parent);
    case ComprobantePdfSection::billeteras: return new EmpresaComprobantePdfBilleterasEditor(state, parent);
    }
    // Reached only for a value that matches none of the cases; the empty widget means the caller
    // always gets a valid pointer.
    return new QWidget(parent);
}
