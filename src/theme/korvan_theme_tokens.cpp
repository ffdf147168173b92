// Layout decisions, named text styles, status and financial colours and module icons.
#include "theme/korvan_theme.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

using korvan_color::argb;
using korvan_color::withAlpha;

namespace {

// Takes the dark value first, then the light one, both as 0xAARRGGBB. The choice rests on
// brightness alone, so scheme roles play no part in colours picked here.
QColor byBrightness(const QWidget *context, quint32 dark, quint32 light)
{
    return argb(KorvanTheme::isDark(context) ? dark : light);
}

} // namespace

// Measures the top-level window, not the widget itself; a widget without a parent is its own
// window. A null context gives the default QSize, which is -1 by -1, so the breakpoint tests below
// come out false and callers get their narrow layout.
QSize KorvanTheme::windowSize(const QWidget *context)
{
    if (!context)
        return {};
    return context->window()->size();
}

bool KorvanTheme::windowWidthAtLeast(const QWidget *context, int breakpoint)
{
    return windowSize(context).width() >= breakpoint;
}

bool KorvanTheme::shortestSideAtLeast(const QWidget *context, int breakpoint)
{
    const QSize size = windowSize(context);
    // The smaller side decides, so rotating a window doesn't change the answer: 1000 by 590 and
    // 590 by 1000 both fail a breakpoint of 600.
    return std::min(size.width(), size.height()) >= breakpoint;
}

QMargins KorvanTheme::moduleToolbarBlockPadding(const QWidget *context)
{
    // Only the top inset varies: a window 720 wide gets 16, one 719 wide gets 4.
    const int top = windowWidthAtLeast(context, KorvanBreakpoint::toolbarWidth) ? 16 : 4;
    return QMargins(16, top, 16, 8);
}

QMargins KorvanTheme::moduleScreenTitleWrapPadding(const QWidget *context)
{
    const int bottom = windowWidthAtLeast(context, KorvanBreakpoint::toolbarWidth) ? 8 : 2;
    return QMargins(16, 16, 16, bottom);
}

int KorvanTheme::filterLabeledControlHeight(const QWidget *context)
{
    return windowWidthAtLeast(context, KorvanBreakpoint::filterControlWidth) ? 56 : 52;
}

int KorvanTheme::periodSelectorWidth(const QWidget *context)
{
    return windowWidthAtLeast(context, KorvanBreakpoint::periodWidth) ? 360 : 320;
}

int KorvanTheme::periodFilterBarButtonWidth(const QWidget *context)
{
    return windowWidthAtLeast(context, KorvanBreakpoint::periodWidth) ? 288 : 252;
}

int KorvanTheme::moduleStableContentWidth(const QWidget *context)
{
    const int width = windowSize(context).width();
    // The upper bound is raised to 0 because a null context reports width -1, and std::clamp needs
    // its upper bound to be no less than its lower. A 1280 window gives 920, a 300 window gives 0.
    return std::clamp(width - KorvanBreakpoint::contentSideInset, 0, std::max(width, 0));
}

bool KorvanTheme::moduleUsesWideDataTable(const QWidget *context)
{
    // Tests the content width, not the window width, so the switch comes at a window width of 1160
    // (1160 − 360 = 800).
    return moduleStableContentWidth(context) >= KorvanBreakpoint::wideDataTableContentWidth;
}

bool KorvanTheme::moduleMasterSheetIsPhoneLayout(const QWidget *context)
{
    // Uses the shortest side, so a wide but low window, such as 1200 by 500, also gets the phone
    // layout. So does a null context.
    return !shortestSideAtLeast(context, KorvanBreakpoint::phoneLayoutShortestSide);
}

bool KorvanTheme::sucursalCardCompactLayout(const QWidget *context)
{
    return !windowWidthAtLeast(context, KorvanBreakpoint::periodWidth);
}

// Tries three sources in turn: the given height if it is finite and positive, then the window's
// height, then the fallback. Infinity, NaN, zero and negative heights are passed over, so an
// unbounded layout still gets a usable number.
double KorvanTheme::safeLayoutHeight(const QWidget *context, double height, double fallback)
{
    if (std::isfinite(height) && height > 0)
        return height;
    const double windowHeight = windowSize(context).height();
    if (context && windowHeight > 0)
        return windowHeight;
    return fallback;
}

KorvanTextStyle KorvanTheme::cardTitleStyle(const QWidget *context)
{
    // The theme is worked out anew on each call, so it is fetched once here and used for both the
    // type scale and the colour.
    const KorvanThemeData t = of(context);
    return t.text.titleMedium.withSize(14).withWeight(700).withColor(t.scheme.onSurface);
}

KorvanTextStyle KorvanTheme::cardSubtitleStyle(const QWidget *context)
{
    const KorvanThemeData t = of(context);
    return t.text.bodySmall.withSize(12).withColor(t.scheme.onSurfaceVariant);
}

KorvanTextStyle KorvanTheme::cardMetaStyle(const QWidget *context)
{
    const KorvanThemeData t = of(context);
    return t.text.labelSmall.withSize(11).withWeight(600).withColor(t.scheme.onSurfaceVariant);
}

KorvanTextStyle KorvanTheme::moduleSheetTitleStyle(const QWidget *context)
{
    // Unlike the card styles, this changes the weight alone and leaves the scale's own size and
    // colour in place.
    return of(context).text.titleLarge.withWeight(800);
}

KorvanTextStyle KorvanTheme::moduleSheetInputTextStyle(const QWidget *context)
{
    return of(context).text.bodyMedium;
}

KorvanTextStyle KorvanTheme::moduleCompactFieldLabelStyle(const QWidget *context, int fontWeight)
{
    const KorvanThemeData t = of(context);
    return t.text.labelSmall.withWeight(fontWeight).withColor(t.scheme.onSurfaceVariant);
}

KorvanTextStyle KorvanTheme::moduleCompactFieldValueStyle(const QWidget *context, bool placeholder)
{
    const KorvanThemeData t = of(context);
    // A placeholder differs from a real value by colour alone; size and weight stay equal, so the
    // text keeps its look when a value is filled in.
    return t.text.bodySmall.withWeight(700).withColor(placeholder ? t.scheme.onSurfaceVariant : t.scheme.onSurface);
}

QColor KorvanTheme::brandIconColor(const QWidget *context)
{
    return of(context).accent();
}

QColor KorvanTheme::tertiaryTrashActionColor(const QWidget *context)
{
    return withAlpha(of(context).accent(), 0.75);
}

QColor KorvanTheme::choiceChipSelectedBorderColor(const QWidget *context)
{
    const KorvanThemeData t = of(context);
    return withAlpha(t.accent(), t.dark ? 0.80 : 0.65);
}

QColor KorvanTheme::choiceChipSelectedBackgroundColor(const QWidget *context)
{
    const KorvanThemeData t = of(context);
    // A colour set by the theme wins over the computed one, which lets a theme replace the
    // translucent accent without changes here.
    if (t.chip.selectedColor)
        return *t.chip.selectedColor;
    return withAlpha(t.accent(), t.dark ? 0.18 : 0.14);
}

QColor KorvanTheme::statusPendingBase(const QWidget *context)
{
    return byBrightness(context, 0xFFFFC107, 0xFFF59E0B);
}

KorvanStatusChipColors KorvanTheme::statusChipColors(const QWidget *context, const QString &status)
{
    QString key = status.trimmed().toLower();
    // Separators become spaces before simplified() runs, so runs of them collapse and outer ones
    // drop off: " EN_PROCESO ", "en-proceso" and "en__proceso" all become "en proceso".
    key.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    key = key.simplified();

    const KorvanThemeData t = of(context);
    const bool pending = key == QLatin1String("pendiente");
    QColor base;
    if (key == QLatin1String("completo"))
        base = argb(0xFF4CAF50);
    else if (pending)
        base = statusPendingBase(context);
    else if (key == QLatin1String("en proceso"))
        base = argb(0xFF0EA5E9);
    else if (key == QLatin1String("observado") || key == QLatin1String("incompleto") || key == QLatin1String("error"))
        base = t.scheme.error;
    else
        base = t.scheme.primary;

    // One base colour supplies all three parts: 18% opaque for the fill, 35% for the border and
    // unchanged for the text. An unknown or empty status arrives here with the scheme's primary
    // colour.
    KorvanStatusChipColors colors{withAlpha(base, 0.18), withAlpha(base, 0.35), base};
    // Pending departs from that pattern. The light theme raises the fill to 0.22 and the border to
    // 0.85, and both themes replace the text colour with a fixed one instead of the base.
    if (pending) {
        if (!t.dark) {
            colors.fill = withAlpha(base, 0.22);
            colors.border = withAlpha(base, 0.85);
        }
        colors.text = argb(t.dark ? 0xFFFF8F00 : 0xFF92400E);
    }
    return colors;
}

// Ignores case and outer spaces but, unlike the status lookup, leaves underscores and hyphens
// alone. An empty or unknown mode gives nullopt, so the caller must choose its own colour then.
std::optional<QColor> KorvanTheme::detraccionResolucionAccentForModo(const QString &modo)
{
    const QString key = modo.trimmed().toLower();
    if (key == QLatin1String("cliente"))
        return argb(0xFF3B82F6);
    if (key == QLatin1String("empresa"))
        return argb(0xFFF59E0B);
    if (key == QLatin1String("exonerada") || key == QLatin1String("pendiente"))
        return argb(0xFF94A3B8);
    return std::nullopt;
}

QColor KorvanTheme::financialTableNeutral(const QWidget *context)
{
    return byBrightness(context, 0xFF8E98A8, 0xFF64748B);
}

QColor KorvanTheme::financialTablePositive(const QWidget *context)
{
    return byBrightness(context, 0xFF6EB89A, 0xFF1FA05A);
}

QColor KorvanTheme::financialTablePending(const QWidget *context)
{
    return byBrightness(context, 0xFFC8AA72, 0xFFD08C12);
}

QColor KorvanTheme::financialTablePartial(const QWidget *context)
{
    return byBrightness(context, 0xFF6DA4C0, 0xFF1A7AAD);
}

QColor KorvanTheme::financialTableAdministrativo(const QWidget *context)
{
    return byBrightness(context, 0xFF7DAF9E, 0xFF4A7C6F);
}

QColor KorvanTheme::financialSaldoPositivo(const QWidget *context)
{
    return byBrightness(context, 0xFF34D399, 0xFF059669);
}

QColor KorvanTheme::financialLedgerIngreso(const QWidget *context)
{
    return byBrightness(context, 0xFF4ADE80, 0xFF16A34A);
}

QString KorvanTheme::moduleIconOutlined(const QString &moduleId)
{
    struct Entry
    {
        const char *id;
        const char *icon;
    };
    // Compared exactly; the first match wins. The collections module is listed
    // under both of its ids: the catalogue's "fina_cobros" and the older "oper_cobros".
    static constexpr Entry table[] = {
        {"maes_clientes", "people_outline"},
        {"maes_proveedores", "inventory_2_outlined"},
        {"maes_conductores", "badge_outlined"},
        {"maes_vehiculos", "directions_car_outlined"},
        {"maes_fletes", "route_outlined"},
        {"maes_ejecutoras", "tune_outlined"},
        {"oper_servicios", "local_shipping_outlined"},
        {"oper_gastos", "money_off_csred_outlined"},
        {"fina_gastos_admin", "corporate_fare_outlined"},
        {"fina_ingresos_administrativos", "savings_outlined"},
        {"oper_cobros", "receipt_long_outlined"},
        {"fina_cobros", "receipt_long_outlined"},
        {"maes_economicos", "attach_money_outlined"},
        {"fina_comprobantes", "receipt_long_outlined"},
        {"fact_facturar", "receipt_long_outlined"},
        {"fact_cotizaciones", "request_quote_outlined"},
        {"fact_guias", "local_shipping_outlined"},
        {"fact_emitidos", "inventory_2_outlined"},
        {"fact_dashboard", "dashboard_outlined"},
        {"fact_operaciones", "cloud_sync_outlined"},
        {"fact_configuracion", "cloud_sync_outlined"},
        {"fact_panel_sunat", "settings_suggest_outlined"},
    };
    // The ids are matched as they stand, without trimming or lowering case, so "Fina_cobros"
    // misses its entry and falls through to the generic icon. A new module needs its own row to
    // avoid that.
    for (const Entry &entry : table) {
        if (moduleId == QLatin1String(entry.id))
            return QString::fromLatin1(entry.icon);
    }
    return QStringLiteral("apps_outlined");
}
