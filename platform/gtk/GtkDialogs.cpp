/*
 * Implements the dialogs module on GTK 3: a launcher with a drawn picture and three buttons, a
 * settings dialog with a video-mode list and a windowed check box, and an error box. Each dialog
 * is a modal window laid out in dialog units on a GtkFixed and shown centred. RunModalLoop then
 * runs it until a handler calls EndModal with a result. The caller opens the settings dialog
 * between runs of the launcher's loop, parented to the launcher through g_launcherWindow. InitGtk
 * starts GTK and installs the small-font style on first use, and KorvaneDialogsModule hands the
 * functions out as one table.
 */
#include "platform/DialogsModule.h"

#include <gtk/gtk.h>

#include <cmath>

namespace
{
// Set once GTK has started; a failed start leaves it false, so the next call tries again.
bool g_dialogsReady = false;
// The launcher while it is shown: the settings dialog stands on it.
GtkWidget* g_launcherWindow = nullptr;

// Dialog templates are laid out in dialog units of an 8-point system font: 4 horizontal units make an
// average character width (6 px) and 8 vertical units a character height (13 px).
int UnitsX(int units)
{
    // E.g. 242 units across become 363 px (integer division truncates).
    return units * 6 / 4;
}
int UnitsY(int units)
{
    // E.g. 172 units down become 279 px (2236 / 8, truncated).
    return units * 13 / 8;
}

// Shared with the handlers by pointer; it lives on the dialog function's stack, and the window is
// destroyed before that function returns.
struct PModalState
{
    GMainLoop* loop = nullptr;
    int result = 0;
};

void EndModal(PModalState* state, int result)
{
    // The result is stored before the loop stops, so RunModalLoop returns it.
    state->result = result;
    g_main_loop_quit(state->loop);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data)
{
    // Closing the launcher or the settings dialog answers kLauncherExit; TRUE keeps GTK from
    // destroying the window, which DestroyDialog does later.
    EndModal(static_cast<PModalState*>(data), kLauncherExit);
    return TRUE;
}

GtkWidget* NewDialogWindow(const char* title, int unitsWidth, int unitsHeight)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    // Sets a minimum size; the CSS class ties the window to the small-font style InitGtk installs.
    gtk_widget_set_size_request(window, UnitsX(unitsWidth), UnitsY(unitsHeight));
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "korvane-dialog");
    return window;
}

// x = (screen width - dialog width) / 2, y likewise, in integer division; size unchanged.
void CentreOnScreen(GtkWidget* window)
{
    GdkDisplay* display = gdk_display_get_default();
    // Falls back to the first monitor when none is primary; with no display or monitor the window
    // keeps its default place.
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return;
    GdkRectangle screen;
    gdk_monitor_get_geometry(monitor, &screen);
    // Placed before it is shown, from the size its layout asks for: a window moved after mapping may lose
    // what it has drawn.
    GtkRequisition size;
    gtk_widget_get_preferred_size(window, &size, nullptr);
    const int width = size.width, height = size.height;
    // E.g. a 1920-wide screen at x 0 and a 363-px dialog give x = 778.
    gtk_window_move(GTK_WINDOW(window), screen.x + (screen.width - width) / 2,
                    screen.y + (screen.height - height) / 2);
}

GtkWidget* PlaceButton(GtkWidget* fixed, const char* text, int x, int y, int w, int h)
{
    GtkWidget* button = gtk_button_new_with_label(text);
    gtk_widget_set_size_request(button, UnitsX(w), UnitsY(h));
    // Position and size are in dialog units: x 187 becomes 280 px, and 14 units high become 22 px.
    gtk_fixed_put(GTK_FIXED(fixed), button, UnitsX(x), UnitsY(y));
    return button;
}

// Runs a modal loop over a shown window until one of its handlers ends it; answers the result.
int RunModalLoop(PModalState& state)
{
    // A fresh loop each run, because ShowLauncher runs again after each settings visit; state.loop
    // is set here so EndModal can quit it.
    state.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(state.loop);
    g_main_loop_unref(state.loop);
    state.loop = nullptr;
    return state.result;
}

void ShowCentred(GtkWidget* window, PModalState& state)
{
    // The close handler is tied to this run's state; centring comes before show_all, while the
    // window is still unmapped.
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), &state);
    CentreOnScreen(window);
    gtk_widget_show_all(window);
}

void DestroyDialog(GtkWidget* window)
{
    gtk_widget_destroy(window);
    // Drains pending events so the destroy is handled and the window leaves the screen before the
    // caller goes on.
    while (gtk_events_pending())
        gtk_main_iteration();
}

// The launcher's picture: a night sky over a planet's rim, with a ship climbing toward the title.
GdkPixbuf* MakeLauncherPicture(int width, int height)
{
    // Drawn off screen on an RGB surface of the picture's size, then copied into a pixbuf.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);

    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.01, 0.01, 0.06);
    cairo_pattern_add_color_stop_rgb(sky, 0.7, 0.05, 0.03, 0.16);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.20, 0.06, 0.22);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    // A fixed seed gives the same star field on every run.
    unsigned seed = 1933;
    // Linear congruential step; the shift and mask keep 15 bits, 0 to 32767.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF; };
    for (int i = 0; i < 140; ++i)
    {
        // Brightness runs from 0.35 to 0.99, blue is scaled by 0.90 to 0.99, and about one star in
        // nine is 2 px wide.
        const double x = next() % width, y = next() % height, b = 0.35 + (next() % 65) / 100.0;
        cairo_set_source_rgb(cr, b, b, b * (0.9 + (next() % 10) / 100.0));
        cairo_rectangle(cr, x, y, (next() % 9 == 0) ? 2 : 1, 1);
        cairo_fill(cr);
    }

    // The planet's centre sits at 1.4 times the height, below the picture, so with radius 0.72 h
    // only a rim from 0.68 h down shows.
    cairo_pattern_t* planet = cairo_pattern_create_radial(width * 0.3, height * 1.25, height * 0.2,
                                                          width * 0.5, height * 1.4, height * 0.75);
    cairo_pattern_add_color_stop_rgb(planet, 0.0, 0.35, 0.55, 0.85);
    cairo_pattern_add_color_stop_rgb(planet, 1.0, 0.05, 0.10, 0.25);
    cairo_set_source(cr, planet);
    cairo_arc(cr, width * 0.5, height * 1.4, height * 0.72, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(planet);

    // Ship size s is a ninth of the width, about 29 px for the 264-px launcher picture; the flame
    // is filled first so the hull covers its top.
    const double cx = width * 0.5, cy = height * 0.58, s = width / 9.0;
    cairo_set_source_rgba(cr, 1.0, 0.55, 0.15, 0.85);
    cairo_move_to(cr, cx - s * 0.25, cy + s * 0.9);
    cairo_line_to(cr, cx, cy + s * 1.7);
    cairo_line_to(cr, cx + s * 0.25, cy + s * 0.9);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.78, 0.82, 0.88);
    cairo_move_to(cr, cx, cy - s);
    cairo_line_to(cr, cx + s * 0.35, cy + s * 0.2);
    cairo_line_to(cr, cx + s, cy + s * 0.8);
    cairo_line_to(cr, cx + s * 0.3, cy + s * 0.9);
    cairo_line_to(cr, cx, cy + s * 0.7);
    cairo_line_to(cr, cx - s * 0.3, cy + s * 0.9);
    cairo_line_to(cr, cx - s, cy + s * 0.8);
    cairo_line_to(cr, cx - s * 0.35, cy + s * 0.2);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.7, 1.0);
    cairo_arc(cr, cx, cy - s * 0.2, s * 0.15, 0, 2 * M_PI);
    cairo_fill(cr);

    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, width / 7.5);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "KORVANE", &extents);
    // Centred on the ink: half the spare width minus the x bearing; the baseline is at a fifth of
    // the height.
    cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing, height * 0.2);
    cairo_set_source_rgb(cr, 0.95, 0.75, 0.25);
    cairo_show_text(cr, "KORVANE");

    cairo_destroy(cr);
    // The pixbuf holds its own copy of the pixels, so the surface can be freed.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
    cairo_surface_destroy(surface);
    return pixbuf;
}

void OnLauncherStart(GtkButton*, gpointer data)
{
    EndModal(static_cast<PModalState*>(data), kLauncherStart);
}
void OnLauncherExit(GtkButton*, gpointer data)
{
    EndModal(static_cast<PModalState*>(data), kLauncherExit);
}
// The settings dialog runs from the launcher's own loop, not from inside this handler: a modal loop nested in
// a click handler never gets its window painted.
void OnLauncherSettings(GtkButton*, gpointer data)
{
    EndModal(static_cast<PModalState*>(data), kLauncherSettings);
}

// Extends PModalState so the same pointer serves EndModal, OnDeleteEvent and the settings
// handlers; chosen stays -1 unless OK is pressed.
struct PSettingsState : PModalState
{
    GtkWidget* combo = nullptr;
    GtkWidget* windowedBox = nullptr;
    int chosen = -1;
    bool windowed = false;
};

void OnSettingsOk(GtkButton*, gpointer data)
{
    auto* state = static_cast<PSettingsState*>(data);
    // -1 when no mode is active.
    state->chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(state->combo));
    state->windowed = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(state->windowedBox));
    EndModal(state, kDialogOk);
}
gboolean OnSettingsKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    // Only Escape cancels; other keys return FALSE and go on to the focused control.
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    EndModal(static_cast<PModalState*>(data), kDialogCancel);
    return TRUE;
}
void OnSettingsCancel(GtkButton*, gpointer data)
{
    EndModal(static_cast<PModalState*>(data), kDialogCancel);
}

bool InitGtk()
{
    if (!g_dialogsReady)
    {
        // The engine formats and parses numbers in the C locale ("0.50" in config.cfg); GTK must not switch
        // the process to the player's locale.
        gtk_disable_setlocale();
        g_dialogsReady = gtk_init_check(nullptr, nullptr);
        if (g_dialogsReady)
        {
            // The layouts are in units of an 8-point dialog font: keep text and padding that small, so every
            // control keeps the size the layout gives it.
            GtkCssProvider* css = gtk_css_provider_new();
            gtk_css_provider_load_from_data(
                css,
                ".korvane-dialog, .korvane-dialog * { font-family: 'DejaVu Sans'; "
                "font-size: 8pt; }\n"
                ".korvane-dialog button { padding: 0 2px; min-height: 0; min-width: 0; }\n"
                ".korvane-dialog combobox button { padding: 0 4px; }\n",
                -1, nullptr);
            gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            // The screen holds its own reference to the provider.
            g_object_unref(css);
        }
    }
    return g_dialogsReady;
}

// Answers kLauncherStart or kLauncherExit. A Settings click ends one run of the loop, onSettings
// runs with the launcher still shown, and then the loop starts again.
int ShowLauncher(const std::function<void()>& onSettings)
{
    if (!InitGtk())
        return kLauncherExit;
    PModalState state;
    GtkWidget* window = NewDialogWindow("Korvane", 242, 172);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);

    // 264 by 266 px, placed at (7, 8) px, 5 units from the top-left corner.
    GdkPixbuf* picture = MakeLauncherPicture(UnitsX(176), UnitsY(164));
    GtkWidget* image = gtk_image_new_from_pixbuf(picture);
    g_object_unref(picture);
    gtk_fixed_put(GTK_FIXED(fixed), image, UnitsX(5), UnitsY(5));

    GtkWidget* start = PlaceButton(fixed, "Старт", 187, 5, 50, 14);
    GtkWidget* settings = PlaceButton(fixed, "Настройки", 187, 19, 50, 14);
    GtkWidget* exitButton = PlaceButton(fixed, "Выход", 187, 154, 50, 14);
    g_signal_connect(start, "clicked", G_CALLBACK(OnLauncherStart), &state);
    g_signal_connect(settings, "clicked", G_CALLBACK(OnLauncherSettings), &state);
    g_signal_connect(exitButton, "clicked", G_CALLBACK(OnLauncherExit), &state);
    gtk_widget_grab_focus(start);
    ShowCentred(window, state);
    // Published only while the launcher is shown, so a settings dialog opened meanwhile becomes
    // its child.
    g_launcherWindow = window;
    int result = kLauncherSettings;
    while ((result = RunModalLoop(state)) == kLauncherSettings)
        if (onSettings)
            onSettings();
    // Cleared before the destroy, so a later settings dialog has no parent.
    g_launcherWindow = nullptr;
    DestroyDialog(window);
    return result;
}

int ShowSettings(const std::vector<std::string>& modes, int selected, int& chosen, bool& windowed)
{
    // Stays -1 unless OK is pressed; windowed is read for the check box and written back only on
    // OK.
    chosen = -1;
    if (!InitGtk())
        return kLauncherExit;
    PSettingsState state;
    GtkWidget* window = NewDialogWindow("Настройки", 186, 62);
    // A child of the launcher: the window manager keeps it above the launcher, which takes no input
    // meanwhile.
    if (g_launcherWindow)
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(g_launcherWindow));
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);

    GtkWidget* label = gtk_label_new("Видеорежим:");
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_size_request(label, UnitsX(46), UnitsY(8));
    gtk_fixed_put(GTK_FIXED(fixed), label, UnitsX(13), UnitsY(14));

    state.combo = gtk_combo_box_text_new();
    for (const std::string& mode : modes)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(state.combo), mode.c_str());
    // selected is an index into modes; -1 leaves no mode shown.
    gtk_combo_box_set_active(GTK_COMBO_BOX(state.combo), selected);
    gtk_widget_set_size_request(state.combo, UnitsX(94), -1);
    gtk_fixed_put(GTK_FIXED(fixed), state.combo, UnitsX(75), UnitsY(13) - 6);

    state.windowedBox = gtk_check_button_new_with_label("Оконный режим");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(state.windowedBox), windowed);
    gtk_fixed_put(GTK_FIXED(fixed), state.windowedBox, UnitsX(75), UnitsY(27));

    GtkWidget* ok = PlaceButton(fixed, "OK", 35, 41, 50, 14);
    GtkWidget* cancel = PlaceButton(fixed, "Отмена", 97, 41, 50, 14);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_window_set_default(GTK_WINDOW(window), ok);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnSettingsOk), &state);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnSettingsCancel), &state);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnSettingsKey), &state);
    ShowCentred(window, state);
    const int result = RunModalLoop(state);
    // Copied on every result; only OnSettingsOk writes it, so Cancel, Escape or closing leave -1.
    chosen = state.chosen;
    if (result == kDialogOk)
        windowed = state.windowed;
    DestroyDialog(window);
    return result;
}

void ShowError(const std::string& title, const std::string& text)
{
    if (!InitGtk())
        return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Runs its own modal loop until the box is closed.
    gtk_dialog_run(GTK_DIALOG(dialog));
    DestroyDialog(dialog);
}
} // namespace

extern "C" __attribute__((visibility("default"))) const PDialogsModule* KorvaneDialogsModule()
{
    // Built once and returned by address; it carries the module version and its own size beside
    // the four functions.
    static const PDialogsModule module = {kDialogsModuleVersion, sizeof(PDialogsModule), InitGtk,
                                          ShowLauncher,          ShowSettings,           ShowError};
    return &module;
}
