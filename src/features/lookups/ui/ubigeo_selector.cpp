/*
 * Shows an ubigeo pick as one clickable field line and edits it in a modal-style sheet with three
 * dependent drop-downs. The selector loads the department names itself and hands copies of its
 * options, value and names to the sheet; the sheet's cascade loads the rest, and saving turns the
 * three names into an id. The finished pick returns through the sheet's result, and the selector
 * then updates its line, the linked place input and its listeners. Both widgets keep their state
 * in members and redraw it through their own refresh(). Their coroutines outlast single events, so
 * each checks that its widget is still alive after an await before touching members.
 */
#include "features/lookups/ui/ubigeo_selector.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/lookups/ubigeos_api.h"
#include "features/lookups/ubigeo_cascade.h"
#include "features/lookups/ubigeo_resolver.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using korvan_color::cssColor;
using korvan_color::withAlpha;

// The pick on the field line: at most two lines, the second cut with an ellipsis.
class UbigeoLineText : public QWidget
{
public:
    static constexpr int maxLines = 2;

    explicit UbigeoLineText(QWidget *parent)
        : QWidget(parent)
    {
        // Without the height-for-width flag the surrounding layouts would not ask
        // heightForWidth(), and a pick that wraps to two lines would get the height of one.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setContent(const QString &text, const KorvanTextStyle &style)
    {
        // refresh() calls this on every state change, so equal content stops here and does not
        // trigger a new layout pass.
        if (text == m_text && style == m_style)
            return;
        m_text = text;
        m_style = style;
        // The widget font has to follow the style, because lines(), lineHeight() and the painter
        // all measure or draw with it.
        setFont(style.font(this));
        updateGeometry();
        update();
    }

    QString text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(lines(width).size()) * lineHeight(); }
    // Before the first layout the width may still be 0, so the height is then estimated for 240
    // px.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), heightForWidth(width() > 0 ? width() : 240)}; }
    // A minimum width of 0 lets a narrow form shrink the line; the text then wraps and elides
    // instead of pushing the form wider.
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_style.color.isValid() ? m_style.color : palette().color(QPalette::Text));
        const QStringList shown = lines(width());
        // Centres the block of lines vertically: with a height of 50 and one line of 20, the text
        // starts at 15; with two lines it starts at 5.
        const int top = (height() - int(shown.size()) * lineHeight()) / 2;
        for (int i = 0; i < shown.size(); ++i)
            painter.drawText(QRect(0, top + i * lineHeight(), width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, shown[i]);
    }

private:
    int lineHeight() const { return fontMetrics().height(); }

    // The text broken at word boundaries into at most two lines; what does not fit ends in "…".
    QStringList lines(int width) const
    {
        // Returns one entry even for an empty text, so the height never falls below one line.
        if (width <= 0 || m_text.isEmpty())
            return {m_text};
        QTextLayout layout(m_text, font());
        QTextOption option;
        // Breaks between words where possible, but a single word wider than the line is still
        // split rather than overflowing.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList out;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's text range is read, since it decides how
            // many characters the line takes.
            line.setLineWidth(width);
            // On the last permitted line the whole remaining text is taken, not just what the
            // layout would put there, and elided to the width. A rest that fits comes back
            // unchanged; a longer one gets the ellipsis, and the loop ends.
            if (out.size() == maxLines - 1) {
                out << fontMetrics().elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            // The space at which the text was broken belongs to the finished line, so it is
            // trimmed off.
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out.isEmpty() ? QStringList{m_text} : out;
    }

    QString m_text;
    KorvanTextStyle m_style;
};

namespace {

using Level = UbigeoCascade::Level;


const QString errorDepartamentos = QStringLiteral("Error al cargar departamentos. Revisa tu conexión.");
const QString errorProvincias = QStringLiteral("Error al cargar provincias. Revisa tu conexión.");
const QString errorDistritos = QStringLiteral("Error al cargar distritos. Revisa tu conexión.");

QString errorSelector()
{
    // An attribute selector to append to a widget type or object name in a style sheet; it matches
    // while the error property of that widget is true.
    return QStringLiteral("[%1=\"true\"]").arg(QLatin1String(KorvanStyleVariant::errorProperty));
}

// The pick as the line shows it: the trimmed parts that are not empty, joined with " · ".
QString pickLineText(const UbigeoPick &pick)
{
    // For example "Lima", "Lima", " Miraflores " and an empty place give "Lima · Lima ·
    // Miraflores". With all four blank the line reads "Sin datos".
    QStringList parts;
    for (const QString &part : {pick.departamento(), pick.provincia(), pick.distrito(), pick.lugar()}) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts.isEmpty() ? QStringLiteral("Sin datos") : parts.join(QStringLiteral(" · "));
}

// The tappable box of the field: activated by a click, Space or Enter.
class FieldLine : public QFrame
{
public:
    // The callback is invoked without a check, so it must not be empty. The object name set here
    // is the one the selector's style sheet addresses.
    FieldLine(std::function<void()> activate, QWidget *parent)
        : QFrame(parent)
        , m_activate(std::move(activate))
    {
        setObjectName(QStringLiteral("ubigeoFieldLine"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts on release and only inside the box, so pressing and then dragging out
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_activate();
        QFrame::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Returning without calling the base class leaves the key event accepted; otherwise it
            // would travel on to the parent, where Enter could trigger a dialog's default button.
            m_activate();
            return;
        default:
            QFrame::keyPressEvent(event);
        }
    }

private:
    std::function<void()> m_activate;
};

// One cascading drop-down of the sheet: label above, icon in front, a small
// spinner at its end while its list loads.
struct Dropdown
{
    KorvanLabeledField *field = nullptr;
    QComboBox *box = nullptr;
    CircularProgressIndicator *spinner = nullptr;

    // Builds the box with its icon and spinner laid over it as children. The struct deletes
    // nothing itself: the field gets its parent when the sheet adds it to its column.
    Dropdown(const QString &name, const QString &label, const QString &icon)
        : box(new QComboBox)
    {
        box->setObjectName(name);
        box->setMaxVisibleItems(12);
        box->setAccessibleName(label);
        // Sizes the box by a fixed minimum of 8 characters instead of its longest item, so long
        // names do not widen the sheet when a list arrives.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        field = new KorvanLabeledField(box);
        field->setLabelText(label);

        auto *iconView = new QLabel(box);
        iconView->setFixedSize(22, 22);
        spinner = new CircularProgressIndicator(18, 2.0, box);
        spinner->hide();
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 0, 40, 0); // the chevron keeps the last 36 px
        row->setSpacing(0);
        row->addWidget(iconView, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(spinner, 0, Qt::AlignVCenter);

        QComboBox *combo = box;
        // The left padding of 42 px covers the 12 px margin, the 22 px icon and a gap of 8; the
        // right one leaves room for spinner and chevron. On focus the border grows from 1 to 2 px
        // and each padding shrinks by 1, so the text does not move (42 + 1 = 41 + 2). The error
        // rules come after the normal ones and change only the border, so the focus padding still
        // applies.
        followKorvanTheme(box, [combo, iconView, icon] {
            const KorvanThemeData t = KorvanTheme::of(combo);
            const KorvanColorScheme &s = t.scheme;
            iconView->setPixmap(MaterialIcons::pixmap(icon, 22, s.onSurfaceVariant, combo->devicePixelRatioF()));
            // The master input look, with room for the icon and the chevron.
            combo->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; border-radius: 12px;"
                                                " padding: 13px 64px 13px 42px; }"
                                                "QComboBox:focus { border: 2px solid %3; padding: 12px 63px 12px 41px; }"
                                                "QComboBox%4 { border: 1px solid %5; }"
                                                "QComboBox%4:focus { border: 2px solid %5; }"
                                                "QComboBox:disabled { color: %6; border: 1px solid %7; }")
                                     .arg(cssColor(withAlpha(s.surfaceContainerLowest, 0.5)), cssColor(s.outlineVariant),
                                          cssColor(s.accent()), errorSelector(), cssColor(s.error),
                                          cssColor(withAlpha(s.onSurface, 0.38)), cssColor(withAlpha(s.onSurface, 0.12))));
        });
    }

    // Shows the list (rebuilt only when it changed), the choice when it is in the list, and the states.
    void show(const QStringList &items, const std::optional<QString> &choice, bool enabled, bool loading)
    {
        // Most refreshes change only the states; refilling the box each time would throw away its
        // items and selection for nothing.
        if (m_items != items) {
            m_items = items;
            box->clear();
            box->addItems(items);
        }
        // A choice missing from the list gives index -1, which shows no selection. Setting the
        // index from code does not emit activated, the signal the sheet listens to, so a refresh
        // cannot start a new choice.
        box->setCurrentIndex(choice ? int(items.indexOf(*choice)) : -1);
        box->setEnabled(enabled);
        spinner->setVisible(loading);
    }

private:
    QStringList m_items;
};

// What the selector passes to a sheet when it opens. These are copies, so the sheet works on its
// own state; the callback is the way back for a department list that the sheet had to load itself.
struct PickerSheetInputs
{
    UbigeoSelectorOptions options;
    std::optional<UbigeoPick> current;
    QStringList departamentos;
    std::function<void(const QStringList &)> onDepartamentosLoaded;
};

// The body of the picker sheet: cascading department → province → district,
// the place text once a district is chosen, and saving through the resolver.
class UbigeoPickerSheet : public QWidget
{
public:
    // The cascade's deadline is read from m_options, so m_options must stay declared before
    // m_cascade. Only the options and the callback are moved out of inputs; the current pick and
    // the department list are still read in the body. The api and the sheet are kept as plain
    // pointers and must outlive this widget.
    UbigeoPickerSheet(UbigeosApi &api, ModuleSheet<UbigeoPick> &sheet, PickerSheetInputs inputs)
        : m_api(&api)
        , m_sheet(&sheet)
        , m_options(std::move(inputs.options))
        , m_onDepartamentosLoaded(std::move(inputs.onDepartamentosLoaded))
        , m_cascade(api.cascadeCatalogue(), {.deadline = m_options.requestTimeout, .unlisted = UbigeoCascade::Unlisted::clear})
        , m_departamento(QStringLiteral("ubigeoDepartamento"), QStringLiteral("Departamento *"),
                         QStringLiteral("location_city_outlined"))
        , m_provincia(QStringLiteral("ubigeoProvincia"), QStringLiteral("Provincia *"), QStringLiteral("location_on_outlined"))
        , m_distrito(QStringLiteral("ubigeoDistrito"), QStringLiteral("Distrito *"), QStringLiteral("place_outlined"))
    {
        // An empty list is not handed over, so start() finds no names and loads them.
        if (!inputs.departamentos.isEmpty())
            m_cascade.setDepartamentos(inputs.departamentos);
        // Puts the names of the current pick in place before their lists are there; start() then
        // loads the provinces and districts that belong to them.
        if (inputs.current)
            m_cascade.setChosen(inputs.current->departamento(), inputs.current->provincia(), inputs.current->distrito());
        build(inputs.current ? inputs.current->lugar() : QString());
        // The sheet asks for its result through this action, so m_resolved has to be filled before
        // save() is called.
        sheet.setSaveAction([this] { return m_resolved; });
        // The widget can still exist after the sheet has closed, so being alive is not enough for
        // a waiting coroutine to go on: m_closed tells it that its result is no longer wanted.
        QObject::connect(&sheet, &QDialog::finished, this, [this] {
            m_closed = true;
            m_cascade.stop();
        });
        QObject::connect(&m_cascade, &UbigeoCascade::changed, this, [this] { onCascadeChanged(); });
        refresh();
        // Started last, because the loads report back through the changed signal and refresh(),
        // which need the connection and the widgets built above.
        startDetached(start(), QStringLiteral("[UbigeoSelector]"));
    }

private:
    void build(const QString &lugar)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);

        auto *titleRow = new QHBoxLayout;
        m_title = new QLabel(QStringLiteral("Seleccionar ") + m_options.label, this);
        m_title->setWordWrap(true);
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("ubigeoCerrar"));
        m_close->setAutoRaise(true);
        m_close->setToolTip(QStringLiteral("Cerrar"));
        m_close->setAccessibleName(QStringLiteral("Cerrar"));
        m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), QPalette::WindowText));
        m_close->setIconSize(QSize(22, 22));
        titleRow->addWidget(m_title, 1);
        titleRow->addWidget(m_close, 0, Qt::AlignVCenter);
        column->addLayout(titleRow);

        column->addWidget(m_departamento.field);
        column->addWidget(m_provincia.field);
        column->addWidget(m_distrito.field);

        m_place = new QLineEdit(lugar);
        m_place->setObjectName(QStringLiteral("ubigeoLugar"));
        m_place->setCursorPosition(0); // a long place shows its beginning
        const QString placeLabel = placeLabelText() + (m_options.requirePlace ? QStringLiteral(" *") : QString());
        m_placeField = moduleMasterSheetInputDecoration(
            m_place, placeLabel, {.hintText = m_options.placeHint, .prefixIcon = QStringLiteral("place_outlined")});
        column->addWidget(m_placeField);

        m_error = new QLabel(this);
        m_error->setObjectName(QStringLiteral("ubigeoSheetError"));
        m_error->setWordWrap(true);
        m_error->setAlignment(Qt::AlignHCenter);
        column->addWidget(m_error);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
        m_cancel->setObjectName(QStringLiteral("ubigeoCancelar"));
        applySheetFooterPlainOutlinedTextButtonStyle(m_cancel);
        m_save = new QPushButton(QStringLiteral("Guardar"), this);
        m_save->setObjectName(QStringLiteral("ubigeoGuardar"));
        applySheetFooterPrimaryFilledButtonStyle(m_save);
        // Sits inside the save button and takes the place of its caption, which refresh() empties
        // while saving.
        m_saveSpinner = new CircularProgressIndicator(20, 2.0, m_save);
        m_saveSpinner->hide();
        auto *saveContent = new QHBoxLayout(m_save);
        saveContent->setContentsMargins(0, 0, 0, 0);
        saveContent->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
        for (QPushButton *button : {m_cancel, m_save}) {
            // With the width hint ignored and equal stretch, both buttons get the same width, and
            // the save button keeps it when its caption is emptied.
            button->setSizePolicy(QSizePolicy::Ignored, button->sizePolicy().verticalPolicy());
            buttons->addWidget(button, 1);
        }
        column->addLayout(buttons);

        followKorvanTheme(this, [this] {
            const KorvanThemeData t = KorvanTheme::of(this);
            KorvanTheme::moduleSheetTitleStyle(this).withColor(t.scheme.onSurface).applyTo(m_title);
            t.text.bodyMedium.withColor(t.scheme.error).applyTo(m_error);
        });

        QObject::connect(m_close, &QToolButton::clicked, m_sheet, [this] { m_sheet->reject(); });
        QObject::connect(m_cancel, &QPushButton::clicked, m_sheet, [this] { m_sheet->reject(); });
        QObject::connect(m_save, &QPushButton::clicked, this, [this] { guardar(); });
        // textEdited fires for typing only, so clearing the place from code when another
        // department or province is picked does not pass through here.
        QObject::connect(m_place, &QLineEdit::textEdited, this, [this] {
            m_errorText.clear();
            refresh();
        });
        // activated reports picks made by the user, not index changes made by Dropdown::show(),
        // which keeps refresh() from looping back into the cascade.
        QObject::connect(m_departamento.box, &QComboBox::activated, this, [this](int i) { chooseDepartamento(i); });
        QObject::connect(m_provincia.box, &QComboBox::activated, this, [this](int i) { chooseProvincia(i); });
        QObject::connect(m_distrito.box, &QComboBox::activated, this, [this](int i) { chooseDistrito(i); });
    }

    QString placeLabelText() const
    {
        return m_options.placeLabel.isEmpty() ? QStringLiteral("Lugar") : m_options.placeLabel;
    }

    const std::optional<QString> &dep() const { return m_cascade.chosen(Level::departamento); }
    const std::optional<QString> &prov() const { return m_cascade.chosen(Level::provincia); }
    const std::optional<QString> &dist() const { return m_cascade.chosen(Level::distrito); }

    // The three checks build on each other: a province needs an enabled department box and a
    // chosen department, a district needs an enabled province box and a chosen province. While the
    // departments load or a save runs, all three boxes are therefore off.
    bool departamentoEnabled() const
    {
        return !m_cascade.loading(Level::departamento) && !m_cascade.names(Level::departamento).isEmpty() && !m_saving;
    }
    bool provinciaEnabled() const { return departamentoEnabled() && dep() && !m_cascade.loading(Level::provincia) && !m_saving; }
    bool distritoEnabled() const { return provinciaEnabled() && prov() && !m_cascade.loading(Level::distrito) && !m_saving; }

    // A load that starts clears the message; one that fails words it.
    void onCascadeChanged()
    {
        const Level levels[] = {Level::departamento, Level::provincia, Level::distrito};
        const QString messages[] = {errorDepartamentos, errorProvincias, errorDistritos};
        bool anyLoading = false;
        for (Level level : levels)
            anyLoading = anyLoading || m_cascade.loading(level);
        if (anyLoading) {
            m_errorText.clear();
        } else {
            // Later levels overwrite earlier ones, so with several failures the district message
            // wins over the province one. If nothing failed, the present message stays as it is.
            for (int i = 0; i < 3; ++i)
                if (m_cascade.failed(levels[i]))
                    m_errorText = messages[i];
        }
        refresh();
    }

    // The one place that copies state into the widgets. Handlers change the members or the cascade
    // first and call this, or let the cascade's changed signal do so.
    void refresh()
    {
        m_departamento.show(m_cascade.names(Level::departamento), dep(), departamentoEnabled(),
                            m_cascade.loading(Level::departamento));
        m_provincia.show(m_cascade.names(Level::provincia), prov(), provinciaEnabled(), m_cascade.loading(Level::provincia));
        m_distrito.show(m_cascade.names(Level::distrito), dist(), distritoEnabled(), m_cascade.loading(Level::distrito));
        // The place input appears only with a chosen district, and validateForm() demands a place
        // under the same condition.
        m_placeField->setVisible(dist().has_value());
        m_error->setText(m_errorText);
        m_error->setVisible(!m_errorText.isEmpty());
        m_close->setEnabled(!m_saving);
        m_cancel->setEnabled(!m_saving);
        m_save->setEnabled(!m_saving);
        m_save->setText(m_saving ? QString() : QStringLiteral("Guardar"));
        m_saveSpinner->setVisible(m_saving);
    }

    QCoro::Task<void> start()
    {
        const AliveGuard alive(this);
        if (m_cascade.names(Level::departamento).isEmpty()) {
            const bool loaded = co_await m_cascade.loadDepartamentos();
            // alive is tested before m_closed because m_closed is a member and cannot be read once
            // the widget is gone.
            if ((!alive || m_closed) || !loaded)
                co_return;
            // Gives the list to the selector, so the next sheet opens with the names already
            // there.
            if (m_onDepartamentosLoaded)
                m_onDepartamentosLoaded(m_cascade.names(Level::departamento));
        }
        // A choice the user makes meanwhile starts its own loads; this start then stops.
        if (dep()) {
            // The load below is expected to raise the counter by one. From 3, the value after the
            // wait should be 4; if the user picked another department meanwhile it has moved on,
            // and this start must not load districts on top of that newer choice.
            const int generation = m_cascade.generation(Level::provincia) + 1;
            co_await m_cascade.loadProvincias(true);
            if ((!alive || m_closed) || m_cascade.generation(Level::provincia) != generation)
                co_return;
        }
        // Both choices are read again, since they may have changed or been cleared during the wait
        // for the provinces.
        if (dep() && prov())
            co_await m_cascade.loadDistritos(true);
    }

    void chooseDepartamento(int index)
    {
        const QString name = m_departamento.box->itemText(index);
        if (index < 0 || name.isEmpty())
            return;
        m_errorText.clear();
        // The place text described a spot in the former district, so a new department or province
        // drops it. Changing only the district keeps it.
        m_place->clear();
        m_cascade.chooseDepartamento(name);
    }

    void chooseProvincia(int index)
    {
        const QString name = m_provincia.box->itemText(index);
        if (index < 0 || name.isEmpty() || !dep())
            return;
        m_errorText.clear();
        m_place->clear();
        m_cascade.chooseProvincia(name);
    }

    void chooseDistrito(int index)
    {
        const QString name = m_distrito.box->itemText(index);
        if (index < 0 || name.isEmpty())
            return;
        m_errorText.clear();
        m_cascade.chooseDistrito(name);
    }

    // The sheet's own form rules; each message shows under its input.
    bool validateForm()
    {
        // Sets the message or removes an old one, and returns whether the rule holds.
        const auto check = [](KorvanLabeledField *field, bool fails, const QString &message) {
            field->setErrorText(fails ? message : QString());
            return !fails;
        };
        // Only the first missing level gets a message, as each rule requires the level above it:
        // with a department but no province, the province is marked and the district is not. The
        // results are joined with &= rather than &&, so every rule runs and messages from an
        // earlier attempt are cleared.
        bool valid = check(m_departamento.field, !dep(), QStringLiteral("Selecciona un departamento"));
        valid &= check(m_provincia.field, dep() && !prov(), QStringLiteral("Selecciona una provincia"));
        valid &= check(m_distrito.field, dep() && prov() && !dist(), QStringLiteral("Selecciona un distrito"));
        // The place input only takes part while it is shown.
        valid &= check(m_placeField, dist() && m_options.requirePlace && m_place->text().trimmed().isEmpty(),
                       QStringLiteral("Este campo es obligatorio"));
        return valid;
    }

    void guardar()
    {
        // A second request while one is running would resolve the same names twice.
        if (m_saving)
            return;
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        if (!validateForm())
            return;
        if (!dep() || !prov() || !dist()) {
            m_errorText = QStringLiteral("Completa departamento, provincia y distrito.");
            refresh();
            return;
        }
        // Set before the task starts, because resolve() resets it when it fails and may only do so
        // afterwards.
        m_saving = true;
        m_errorText.clear();
        refresh();
        startDetached(resolve(*dep(), *prov(), *dist(), m_place->text().trimmed()), QStringLiteral("[UbigeoSelector]"));
    }

    // Takes the names and the place by value: the copies live in the coroutine, so the pick is
    // built from what was on the form when the save began, even if references into the cascade
    // change during the wait.
    QCoro::Task<void> resolve(QString dep, QString prov, QString dist, QString lugar)
    {
        const AliveGuard alive(this);
        try {
            const UbigeoResolver resolver(*m_api, m_options.resolveTimeout);
            const std::optional<qint64> id = co_await resolver.idOf(dep, prov, dist);
            if (!alive || m_closed)
                co_return;
            // No id means the lookup gave no match and gets its own message; exceptions, time-outs
            // included, end in the catch block. Both unlock the form so the user can try again.
            if (!id) {
                m_saving = false;
                m_errorText = QStringLiteral("No se pudo resolver el ubigeo. Verifica la selección.");
                refresh();
                co_return;
            }
            m_resolved = UbigeoPick(dep, prov, dist, lugar, *id);
            m_sheet->save(); // closes the sheet with m_resolved
        } catch (...) {
            // The same test as after the await, because an exception may also arrive after the
            // sheet has closed or the widget was deleted.
            if ((!alive || m_closed))
                co_return;
            m_saving = false;
            m_errorText = QStringLiteral("Error al resolver ubigeo. Intenta nuevamente.");
            refresh();
        }
    }

    UbigeosApi *m_api;
    ModuleSheet<UbigeoPick> *m_sheet;
    UbigeoSelectorOptions m_options;
    std::function<void(const QStringList &)> m_onDepartamentosLoaded;

    UbigeoCascade m_cascade;
    // True from a valid save until it fails; it locks the boxes and buttons. On success it stays
    // true, since the sheet closes.
    bool m_saving = false;
    QString m_errorText;
    bool m_closed = false;
    // Empty until the id is known.
    std::optional<UbigeoPick> m_resolved;

    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    Dropdown m_departamento;
    Dropdown m_provincia;
    Dropdown m_distrito;
    QLineEdit *m_place = nullptr;
    KorvanLabeledField *m_placeField = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    CircularProgressIndicator *m_saveSpinner = nullptr;
};

} // namespace

// The line and its children are built before the department load starts, because
// loadDepartamentos() calls refresh() at once, ahead of its first wait.
UbigeoSelector::UbigeoSelector(UbigeosApi &api, UbigeoSelectorOptions options, QWidget *parent)
    : QWidget(parent)
    , m_api(&api)
    , m_options(std::move(options))
    , m_value(m_options.initialValue)
{
    auto *line = new FieldLine([this] { openPicker(); }, this);
    m_line = line;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(12, 14, 12, 14);
    row->setSpacing(8);
    auto *icon = new QLabel(line);
    icon->setFixedSize(22, 22);
    m_text = new UbigeoLineText(line);
    m_spinner = new CircularProgressIndicator(20, 2.0, line);
    m_trailingIcon = new QLabel(line);
    m_trailingIcon->setFixedSize(24, 24);
    m_trailingIcon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_trailingIcon, 0, Qt::AlignVCenter);

    m_field = new KorvanLabeledField(line, this);
    m_field->setLabelText(m_options.label);
    line->setAccessibleName(m_options.label);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_field);
    // Focus given to the selector, by a form or by tabbing, lands on the line, which handles Space
    // and Enter and draws the focus border.
    setFocusProxy(line);

    followKorvanTheme(line, [this, line, icon] {
        const KorvanColorScheme s = KorvanTheme::of(line).scheme;
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("location_city_outlined"), 22, s.onSurfaceVariant,
                                              line->devicePixelRatioF()));
        line->setStyleSheet(QStringLiteral("QFrame#ubigeoFieldLine { background-color: %1; border: 1px solid %2; border-radius: 12px; }"
                                           "QFrame#ubigeoFieldLine:focus { border: 2px solid %3; }"
                                           "QFrame#ubigeoFieldLine%4 { border: 1px solid %5; }"
                                           "QFrame#ubigeoFieldLine%4:focus { border: 2px solid %5; }")
                                .arg(cssColor(withAlpha(s.surfaceContainerLowest, 0.5)), cssColor(s.outlineVariant),
                                     cssColor(s.accent()), errorSelector(), cssColor(s.error)));
        refresh();
    });

    startDetached(loadDepartamentos(), QStringLiteral("[UbigeoSelector]"));
    m_lastSeen = m_value;
    setPlaceController(m_options.placeController);
    // Brings the linked input in step with the initial value; the write is flagged as our own, so
    // it is not reported as a change.
    writePlaceController(m_value ? m_value->lugar() : QString());
    refresh();
}

// Takes a value from the owner without emitting valueChanged or calling onChanged.
void UbigeoSelector::setValue(const std::optional<UbigeoPick> &value)
{
    m_value = value;
    const auto id = [](const std::optional<UbigeoPick> &p) { return p ? std::optional<qint64>(p->idUbigeo()) : std::nullopt; };
    const auto lugar = [](const std::optional<UbigeoPick> &p) { return p ? p->lugar() : QString(); };
    // The input is rewritten only when the id or the place differs from what was last seen. If the
    // user types "Plaza ", the stored place is "Plaza"; a form that passes the same value back
    // leaves the input alone, so the space survives while the next word is typed.
    if (id(m_value) != id(m_lastSeen) || lugar(m_value) != lugar(m_lastSeen)) {
        m_lastSeen = m_value;
        writePlaceController(lugar(m_value));
    }
    refresh();
}

void UbigeoSelector::setPlaceController(QLineEdit *controller)
{
    // The same input with a live connection needs nothing. Otherwise the old connection is cut
    // first, so a former input can no longer change the value; null just detaches.
    if (controller == m_placeController && m_placeListener)
        return;
    disconnect(m_placeListener);
    m_placeController = controller;
    if (controller)
        m_placeListener = connect(controller, &QLineEdit::textChanged, this, &UbigeoSelector::onPlaceTextChanged);
}

// Returns the message for the form and also shows it on the field; a valid value returns nothing
// and clears an earlier message.
std::optional<QString> UbigeoSelector::validate()
{
    std::optional<QString> message;
    if (!m_value)
        message = QStringLiteral("Selecciona ") + m_options.label;
    else if (m_options.requirePlace && m_value->lugar().trimmed().isEmpty())
        message = QStringLiteral("Completa ") + placeLabelText();
    m_validationError = message.value_or(QString());
    refresh();
    return message;
}

QString UbigeoSelector::lineText() const
{
    return m_text->text();
}

UbigeoSelector::TrailingSign UbigeoSelector::trailingSign() const
{
    // The spinner outranks the lock, but only while there are no names yet: a read-only field
    // shows it during the first load and the lock afterwards.
    if (m_loadingDepartamentos && m_departamentos.isEmpty())
        return TrailingSign::spinner;
    return m_options.readOnly ? TrailingSign::lock : TrailingSign::arrow;
}

QString UbigeoSelector::errorText() const
{
    return m_field->errorText();
}

ModuleSheetDialog *UbigeoSelector::pickerSheet() const
{
    return m_sheet;
}

void UbigeoSelector::openPicker()
{
    // m_sheet is set while a sheet is open, so repeated clicks do not stack a second one.
    if (m_options.readOnly || m_sheet)
        return;
    auto *sheet = new ModuleSheet<UbigeoPick>(this);
    // The callback is run by a coroutine of the sheet, so it holds a guarded pointer and does
    // nothing if the selector is gone.
    QPointer<UbigeoSelector> self(this);
    PickerSheetInputs inputs{m_options, m_value, m_departamentos, [self](const QStringList &list) {
                                 if (self)
                                     self->takeDepartamentos(list);
                             }};
    sheet->setContent(moduleMasterSheetScrollableFrame(new UbigeoPickerSheet(*m_api, *sheet, std::move(inputs))));
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // The result is copied out before the sheet is released, and m_sheet is reset before the
        // pick is applied, so a listener of valueChanged can already open the picker again.
        // Closing without saving leaves no result and the value stays.
        const std::optional<UbigeoPick> pick = sheet->result();
        m_sheet = nullptr;
        sheet->deleteLater();
        if (pick)
            applySheetPick(*pick);
    });
    m_sheet = sheet;
    sheet->open();
}

QCoro::Task<void> UbigeoSelector::loadDepartamentos()
{
    const AliveGuard alive(this);
    m_loadingDepartamentos = true;
    m_loadError.clear();
    refresh();
    try {
        // The request captures a local pointer to the api, so it does not reach through this
        // selector while it runs.
        UbigeosApi *api = m_api;
        auto request = [api] { return api->getDepartamentos(); };
        const QStringList list = co_await withTimeout(request, m_options.requestTimeout,
                                                      QStringLiteral("La carga de departamentos se demoró demasiado (timeout)."));
        if (!alive)
            co_return;
        m_departamentos = list;
    } catch (...) {
        if (!alive)
            co_return;
        // The list is left as it was. If it is empty, the next picker sheet receives no names and
        // loads them itself, so opening the sheet also serves as a retry.
        m_loadError = errorDepartamentos;
    }
    m_loadingDepartamentos = false;
    refresh();
}

void UbigeoSelector::takeDepartamentos(const QStringList &list)
{
    m_departamentos = list;
    // The names are here now, whatever the selector's own load is still doing, so the spinner can
    // go.
    m_loadingDepartamentos = false;
    refresh();
}

void UbigeoSelector::onPlaceTextChanged(const QString &text)
{
    // Skips texts written by writePlaceController(). Without a pick there is nothing to attach a
    // place to, so the text is ignored.
    if (m_syncing || !m_value)
        return;
    const QString trimmed = text.trimmed();
    // Added or removed outer spaces do not count as a change and notify nobody.
    if (trimmed == m_value->lugar())
        return;
    m_value = m_value->copyWith(trimmed);
    // Our own change: a later form reset to the old place text must reach the input.
    m_lastSeen = m_value;
    m_loadError.clear();
    refresh();
    emit valueChanged();
    if (m_options.onChanged)
        m_options.onChanged(*m_value);
}

void UbigeoSelector::applySheetPick(const UbigeoPick &pick)
{
    m_value = pick;
    // Written under the syncing flag, so the listeners hear of the pick once, below, and not a
    // second time through the text change.
    writePlaceController(pick.lugar());
    m_lastSeen = pick;
    m_loadError.clear();
    refresh();
    emit valueChanged();
    if (m_options.onChanged)
        m_options.onChanged(pick);
}

void UbigeoSelector::writePlaceController(const QString &text)
{
    // Equal text is not set again, because setText() would move the cursor to the end and drop the
    // undo history.
    if (!m_placeController || m_placeController->text() == text)
        return;
    // textChanged is emitted inside setText(), so the flag only has to cover this one call.
    m_syncing = true;
    m_placeController->setText(text);
    m_syncing = false;
}

QString UbigeoSelector::placeLabelText() const
{
    return m_options.placeLabel.isEmpty() ? QStringLiteral("Lugar") : m_options.placeLabel;
}

void UbigeoSelector::refresh()
{
    // Allows a call that comes before the constructor has created the line's text.
    if (!m_text)
        return;
    const KorvanThemeData t = KorvanTheme::of(m_line);
    // The size the application gives its inputs, so the line reads like the fields around it.
    const KorvanTextStyle base = t.text.bodyLarge;
    if (m_value)
        m_text->setContent(pickLineText(*m_value), base.withColor(t.scheme.onSurface));
    else
        m_text->setContent(QStringLiteral("Seleccionar ") + m_options.label, base.withColor(t.scheme.onSurfaceVariant));

    const TrailingSign sign = trailingSign();
    m_spinner->setVisible(sign == TrailingSign::spinner);
    m_trailingIcon->setVisible(sign != TrailingSign::spinner);
    const QString iconName = sign == TrailingSign::lock ? QStringLiteral("lock_outline") : QStringLiteral("arrow_drop_down");
    m_trailingIcon->setPixmap(MaterialIcons::pixmap(iconName, 24, t.scheme.onSurfaceVariant, m_line->devicePixelRatioF()));
    m_line->setCursor(m_options.readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);

    // A validation message hides a load error; once the validation message is empty, the load
    // error shows again.
    m_field->setErrorText(m_validationError.isEmpty() ? m_loadError : m_validationError);
}
