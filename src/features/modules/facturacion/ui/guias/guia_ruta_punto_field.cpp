/*
 * Lets the user pick a department, province and district plus a place text, turns the three names
 * into a catalogue record and reports its code to the owner. A complete choice goes from onChosen
 * to resolveChosen, which awaits the resolver, stores the pick and starts m_report, whose callback
 * calls onChanged. A value from the owner enters through setValue and reaches the header without
 * that report. Both paths share m_generation: setValue, onChosen and stop each raise it, and an
 * answer carrying an older number is dropped.
 */
#include "features/modules/facturacion/ui/guias/guia_ruta_punto_field.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/time/timers.h"
#include "features/lookups/ubigeo_cascade.h"
#include "features/modules/facturacion/ui/shared/facturacion_fold.h"
#include "features/registers/ui/register_ubigeo_fields.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_sheet_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Awaits the load and drops its bool, so that startDetached gets a task with no result.
QCoro::Task<void> esperarListaRuta(QCoro::Task<bool> carga)
{
    co_await std::move(carga);
}

} // namespace

// The initialisers read m_options, not options, which has already been moved from. This depends on
// m_options being declared ahead of the members that copy from it.
GuiaRutaPuntoField::GuiaRutaPuntoField(UbigeosApi &api, GuiaRutaPuntoFieldOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_resolver(api, m_options.resolveTimeout)
    , m_value(m_options.value)
    , m_placeController(m_options.placeController)
    , m_block(new QWidget(this))
    , m_lists(new RegisterUbigeoFields(api, m_block))
    , m_place(new QLineEdit)
    , m_report(appTimers().oneShot())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_header = new QWidget(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = new QLabel(m_options.title, m_header);
    m_summary = new QLabel(m_header);
    m_summary->setTextFormat(Qt::PlainText);
    // The ignored width lets a long summary be cut instead of widening the sheet; the stretch of 1
    // below gives it the room left by the title and the arrow.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title);
    row->addWidget(m_summary, 1);
    if (m_options.compact) {
        m_arrow = new QLabel(m_header);
        row->addWidget(m_arrow);
        m_header->setCursor(Qt::PointingHandCursor);
        m_header->installEventFilter(this);
    } else {
        m_summary->hide();
    }
    column->addWidget(m_header);

    auto *blockColumn = new QVBoxLayout(m_block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(8);
    blockColumn->addWidget(m_lists);
    ModuleMasterSheetInputOptions placeOptions;
    blockColumn->addWidget(moduleMasterSheetInputDecoration(m_place, m_options.placeLabel, placeOptions));
    column->addWidget(m_block);
    if (m_options.compact)
        m_fold = new FacturacionFold(m_block, m_options.expandMs);

    connect(m_lists, &RegisterUbigeoFields::chosenByUser, this, [this] { onChosen(); });
    // Typing here writes to the caller's input, whose own textChanged would write back.
    // m_syncingPlace stops that echo, because a second setText would send the cursor to the end
    // and clear the undo history.
    connect(m_place, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_syncingPlace || !m_placeController)
            return;
        m_syncingPlace = true;
        m_placeController->setText(text);
        m_syncingPlace = false;
    });
    if (m_placeController) {
        m_place->setText(m_placeController->text());
        connect(m_placeController, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_syncingPlace)
                return;
            m_syncingPlace = true;
            m_place->setText(text);
            m_syncingPlace = false;
        });
    }
    followKorvanTheme(this, [this] { refreshHeader(); });
    setValue(m_value);
    setFieldEnabled(m_options.enabled);
    startDetached(esperarListaRuta(m_lists->loadDepartamentos()), QStringLiteral("[Guias] departamentos"));
}

GuiaRutaPuntoField::~GuiaRutaPuntoField()
{
    stop();
}

QCoro::Task<bool> GuiaRutaPuntoField::loadDepartamentos()
{
    return m_lists->loadDepartamentos();
}

// Nothing resets m_stopped, so a stop is final. The destructor relies on the cancel here, because
// the timer's callback holds a bare this.
void GuiaRutaPuntoField::stop()
{
    m_stopped = true;
    ++m_generation;
    m_report->cancel();
    m_lists->stop();
}

void GuiaRutaPuntoField::setValue(const std::optional<UbigeoPick> &value)
{
    m_value = value;
    // A newer value wins over a choice still being resolved.
    ++m_generation;
    m_report->cancel();
    if (value) {
        startDetached(m_lists->showStored(QString(), value->departamento(), value->provincia(), value->distrito()),
                      QStringLiteral("[Guias] lugar guardado"));
    } else {
        m_lists->cascade()->setChosen(std::nullopt, std::nullopt, std::nullopt);
    }
    refreshHeader();
}

void GuiaRutaPuntoField::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    m_lists->setEnabled(enabled);
    m_place->setEnabled(enabled);
    m_header->setCursor(enabled && m_options.compact ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The place is read from the input at the time of the call and trimmed: " Av. Sol 120 " is
// appended as " · Av. Sol 120", and a blank one adds nothing, not even the separator. Without a
// value the place text is left out.
QString GuiaRutaPuntoField::summaryText() const
{
    if (!m_value)
        return QStringLiteral("Sin ubicación");
    const QString lugar = m_place->text().trimmed();
    return lugar.isEmpty() ? m_value->displayText() : m_value->displayText() + QStringLiteral(" · ") + lugar;
}

bool GuiaRutaPuntoField::expanded() const
{
    return !m_fold || m_fold->open();
}

void GuiaRutaPuntoField::setExpanded(bool expanded)
{
    if (m_fold)
        m_fold->setOpen(expanded);
    refreshHeader();
}

bool GuiaRutaPuntoField::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed just for the compact header. A release of another button is consumed
    // as well, but does not toggle.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            setExpanded(!expanded());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GuiaRutaPuntoField::onChosen()
{
    const UbigeoCascade *cascade = m_lists->cascade();
    // The number goes up before the count is tested, so an incomplete choice also outdates a
    // lookup under way. If lookup 4 is pending and a list changes, the counter becomes 5 and
    // answer 4 is dropped, even when fewer than three levels are now chosen. m_value keeps the
    // last pick meanwhile.
    const int generation = ++m_generation;
    m_report->cancel();
    if (cascade->chosenCount() < 3)
        return;
    startDetached(resolveChosen(generation, cascade->chosen(UbigeoCascade::Level::departamento).value_or(QString()),
                                cascade->chosen(UbigeoCascade::Level::provincia).value_or(QString()),
                                cascade->chosen(UbigeoCascade::Level::distrito).value_or(QString())),
                  QStringLiteral("[Guias] ubigeo del punto"));
}

// The names come by value because the coroutine outlives the call that started it. For the same
// reason the resolver is copied and stillWanted goes through a QPointer: the widget may be
// destroyed during the await. After it, alive must be tested before any member is read.
QCoro::Task<void> GuiaRutaPuntoField::resolveChosen(int generation, QString departamento, QString provincia,
                                                    QString distrito)
{
    const AliveGuard alive(this);
    const UbigeoResolver resolver = m_resolver;
    const QPointer<GuiaRutaPuntoField> self(this);
    const std::function<bool()> stillWanted = [self, generation] { return self && generation == self->m_generation; };
    std::optional<UbigeoRecord> record;
    try {
        record = co_await resolver.recordOf(departamento, provincia, distrito, stillWanted);
    } catch (const CancelledException &) {
        co_return;
    } catch (...) {
        qWarning() << "[Guias] ubigeo del punto no resuelto";
        co_return;
    }
    // A later choice, a value set by the owner or a stop: this answer is old.
    if (!alive || m_stopped || generation != m_generation || !record)
        co_return;
    // The catalogue's spelling wins, and the chosen name fills in where the record has none. The
    // place text is read after the await, so it includes what was typed meanwhile.
    const UbigeoPick pick(record->departamento.isEmpty() ? departamento : record->departamento,
                          record->provincia.isEmpty() ? provincia : record->provincia,
                          record->distrito.isEmpty() ? distrito : record->distrito, m_place->text(), record->idUbigeo);
    m_value = pick;
    refreshHeader();
    const QString codigo = record->codigoUbigeo;
    // The pick is already stored, so a handler that calls value() sees the new one. Until the
    // timer fires, setValue, onChosen or stop can still cancel the report.
    m_report->start(std::chrono::milliseconds(0), [this, codigo, pick] {
        if (m_options.onChanged)
            m_options.onChanged(codigo, pick);
    });
}

void GuiaRutaPuntoField::refreshHeader()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    theme.text.labelLarge.withWeight(700).withColor(theme.scheme.onSurface).applyTo(m_title);
    theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(m_summary);
    m_summary->setText(summaryText());
    if (m_arrow) {
        const QString icon = expanded() ? QStringLiteral("expand_less_rounded") : QStringLiteral("expand_more_rounded");
        m_arrow->setPixmap(MaterialIcons::icon(icon, theme.scheme.onSurfaceVariant).pixmap(20, 20));
    }
}
