// Makes the demo's interface: the texture every window and button is cut from (ui.tga) and the layouts of
// the title menu, pause, settings, controls, score table, name entry, the end of a game and the in-game
// display for each screen width of the video modes. Texts are centred with the glyph widths of their fonts
// (menu, big and title), which korvane-font made before this runs.
//
// usage: make-interface MENU.fnt BIG.fnt TITLE.fnt LAYOUT_FOLDER TEXTURE_FOLDER

#include "tools/common/Tga.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib> // Required for: std::exit
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kWidths[] = {640, 800, 1024};
constexpr int kTexture = 256;

// --- The texture ---

struct PImage
{
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kTexture * kTexture, 0); // 0xAARRGGBB

    void Fill(int x, int y, int w, int h, uint32_t colour)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                pixels[static_cast<size_t>(j * kTexture + i)] = colour;
    }
    // A filled box with a one-pixel frame.
    void Box(int x, int y, int w, int h, uint32_t fill, uint32_t frame)
    {
        Fill(x, y, w, h, frame);
        Fill(x + 1, y + 1, w - 2, h - 2, fill);
    }
};

// Where each image lies in the texture: x, y, w, h.
struct PRect
{
    int x, y, w, h;
};
constexpr PRect kButton[3] = {{0, 0, 192, 32}, {0, 32, 192, 32}, {0, 64, 192, 32}};
constexpr PRect kSmall[3] = {{192, 0, 32, 32}, {192, 32, 32, 32}, {192, 64, 32, 32}};
constexpr PRect kPanel = {2, 98, 12, 12}; // the inside of a solid 16 x 16 square: no edge texels
constexpr PRect kMarker = {208, 96, 16, 16};
constexpr PRect kCursor = {224, 96, 16, 16};
constexpr PRect kLifeFull = {0, 160, 16, 16}, kLifeEmpty = {16, 160, 16, 16};
constexpr PRect kWeaponFull = {32, 160, 16, 16}, kWeaponEmpty = {48, 160, 16, 16};
constexpr PRect kArmorFull = {64, 160, 16, 16}, kArmorEmpty = {80, 160, 16, 16};
constexpr PRect kButtonOff = {0, 112, 192, 32};  // a button that can't be chosen now
constexpr PRect kSlot = {192, 112, 32, 32};      // a letter box of the name entry
constexpr PRect kSlotCursor = {242, 98, 12, 12}; // the bar under the letter being picked
constexpr PRect kHighlight = {226, 114, 12, 12}; // the row of the new entry in the score table
constexpr PRect kRule = {98, 162, 12, 4};        // a thin line under headings

PImage MakeTexture()
{
    PImage image;
    // Buttons: normal deep blue, highlighted bright cyan, pressed orange.
    const uint32_t fills[3] = {0xFF183060u, 0xFF2A88C8u, 0xFFD06818u};
    const uint32_t frames[3] = {0xFF6080C0u, 0xFFFFFFFFu, 0xFFFFE080u};
    for (int i = 0; i < 3; ++i)
    {
        image.Box(kButton[i].x, kButton[i].y, kButton[i].w, kButton[i].h, fills[i], frames[i]);
        image.Box(kSmall[i].x, kSmall[i].y, kSmall[i].w, kSmall[i].h, fills[i], frames[i]);
    }
    image.Fill(0, 96, 16, 16, 0xC0081028u);
    // The keyboard marker: a triangle pointing right.
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16 - 2 * std::abs(j - 8) && i < 14; ++i)
            image.pixels[static_cast<size_t>((kMarker.y + j) * kTexture + kMarker.x + 1 + i)] = 0xFFFFD040u;
    // The cursor: an arrow, white with a black edge.
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i <= j && i < 11; ++i)
        {
            const bool edge = i == 0 || i == j || j == 15 || i == 10;
            image.pixels[static_cast<size_t>((kCursor.y + j) * kTexture + kCursor.x + i)] =
                edge ? 0xFF000000u : 0xFFFFFFFFu;
        }
    image.Box(kLifeFull.x, kLifeFull.y, 16, 16, 0xFFE03030u, 0xFFFFFFFFu);
    image.Box(kLifeEmpty.x, kLifeEmpty.y, 16, 16, 0x40401010u, 0xFF806060u);
    image.Box(kWeaponFull.x, kWeaponFull.y, 16, 16, 0xFFF0C020u, 0xFFFFFFFFu);
    image.Box(kWeaponEmpty.x, kWeaponEmpty.y, 16, 16, 0x40403010u, 0xFF807050u);
    image.Box(kArmorFull.x, kArmorFull.y, 16, 16, 0xFF30C050u, 0xFFFFFFFFu);
    image.Box(kArmorEmpty.x, kArmorEmpty.y, 16, 16, 0x40104018u, 0xFF608068u);
    image.Box(kButtonOff.x, kButtonOff.y, kButtonOff.w, kButtonOff.h, 0xFF303038u, 0xFF505060u);
    image.Box(kSlot.x, kSlot.y, kSlot.w, kSlot.h, 0xE0101830u, 0xFF80A0E0u);
    image.Fill(240, 96, 16, 16, 0xFFFFD040u);
    image.Fill(224, 112, 16, 16, 0x70C08020u);
    image.Fill(96, 160, 16, 8, 0xFF6088D0u);
    return image;
}

// --- Texts ---

// UTF-8 as code page 1251 for the letters the demo writes: ASCII, А-я, Ё and ё.
std::string ToCp1251(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80)
        {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        if (cp >= 0x410 && cp <= 0x44F)
            out += static_cast<char>(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += static_cast<char>(0xA8);
        else if (cp == 0x451)
            out += static_cast<char>(0xB8);
        else
            out += '?';
    }
    return out;
}

// The pen advance of each byte in the font (glyph width + 2), from its description.
struct PFontWidths
{
    float advance[256] = {};
    float lineHeight = 0;

    bool Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        int number = 0;
        while (std::getline(in, line))
        {
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string key = line.substr(0, tab);
            const float value = std::stof(line.substr(tab + 1));
            if (number <= 4)
            {
                if (key == "y")
                    lineHeight = value;
                continue;
            }
            const unsigned char c =
                key == "space" ? ' ' : static_cast<unsigned char>(key.empty() ? 0 : key[0]);
            advance[c] = value + 2;
        }
        return number > 4;
    }
    float Width(const std::string& cp1251) const
    {
        float w = 0;
        for (char c : cp1251)
            w += advance[static_cast<unsigned char>(c)];
        return w;
    }
};

// --- Layouts ---

// The engine draws the elements of a layout in the order of its element table: by the bucket of the name's
// hash (h = 5 h + signed byte, modulo 193), not by the order of the file. A background must come first, so
// it takes a name of bucket 0; as the table's order is also the order in which elements take the pointer
// focus, the scripts lock the background (main.lua knows it by this name).
unsigned Bucket(const std::string& name)
{
    uint32_t h = 0;
    for (char c : name)
        h = 5 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h % 193;
}

constexpr const char* kBackground = "panel7";

std::string BackgroundName()
{
    if (Bucket(kBackground) != 0)
    {
        std::fprintf(stderr, "make-interface: %s is not in bucket 0\n", kBackground);
        std::exit(1);
    }
    return kBackground;
}

// The fonts texts are measured with, by their names in the layouts.
using PFonts = std::map<std::string, PFontWidths>;

class CPLayout
{
public:
    CPLayout(const std::string& script, int width, const PFonts& fonts) : m_width(width), m_fonts(fonts)
    {
        m_text << script << "\nui.tga," << kTexture << "," << kTexture << "\nlight,off,0,0,1,1,1,1\n";
    }

    int S(int value) const { return value * m_width / 640; }
    int Width() const { return m_width; }
    int Height() const { return m_width * 3 / 4; }
    int LineHeight(const std::string& font) const { return static_cast<int>(m_fonts.at(font).lineHeight); }
    int TextWidth(const std::string& font, const std::string& utf8) const
    {
        return static_cast<int>(m_fonts.at(font).Width(ToCp1251(utf8)));
    }

    void Window(const std::string& name, int x, int y, int w, int h, PRect t)
    {
        m_text << "window\n";
        Element(name, x, y, w, h, t);
    }
    void Button(const std::string& name, int x, int y, int w, int h, const PRect (&images)[3])
    {
        m_text << "button\n";
        for (const PRect& t : images)
            Element(name, x, y, w, h, t);
    }
    // A text line in `font`; with `centre` it is centred on x, else it starts at x.
    void Text(const std::string& name, int x, int y, const std::string& utf8, bool centre = true,
              const std::string& font = "menu")
    {
        const std::string text = ToCp1251(utf8);
        if (text.find(',') != std::string::npos)
        {
            // The layout's text line is cut at commas: the text would lose all after the first.
            std::fprintf(stderr, "make-interface: the text of %s has a comma\n", name.c_str());
            std::exit(1);
        }
        const int width = static_cast<int>(m_fonts.at(font).Width(text));
        if (width > Width() - 16)
        {
            std::fprintf(stderr, "make-interface: the text of %s is wider than the screen at %d\n",
                         name.c_str(), m_width);
            std::exit(1);
        }
        const int left = centre ? x - width / 2 : x;
        m_text << "text\n" << name << " \"" << font << "," << left << "," << y << "," << text << "\"\n";
    }
    // A text ending at x.
    void TextRight(const std::string& name, int x, int y, const std::string& utf8,
                   const std::string& font = "menu")
    {
        Text(name, x - TextWidth(font, utf8), y, utf8, false, font);
    }
    // A text centred in a box.
    void TextIn(const std::string& name, int x, int y, int w, int h, const std::string& utf8,
                const std::string& font = "menu")
    {
        Text(name, x + w / 2, y + (h - LineHeight(font)) / 2, utf8, true, font);
    }
    // A heading in the big font with a rule under it; answers the y below it.
    int Heading(const std::string& name, int y, const std::string& utf8)
    {
        Text(name, Width() / 2, y, utf8, true, "big");
        const int ruleY = y + LineHeight("big") + S(4);
        const int w = std::max(TextWidth("big", utf8), S(120));
        Window("rule_" + name, (Width() - w) / 2, ruleY, w, 2, kRule);
        return ruleY + S(12);
    }
    // The line at the bottom that says which keys do what.
    int HintY() const { return Height() - LineHeight("menu") - S(12); }
    void Hint(const std::string& utf8, const std::string& name = "hint")
    {
        Text(name, Width() / 2, HintY(), utf8);
    }
    void Cursor() { Window("cursor", 0, 0, 16, 16, kCursor); }
    // A button with its keyboard marker to the left and its label.
    void Entry(const std::string& name, int x, int y, int w, int h, const std::string& label)
    {
        Button(name, x, y, w, h, kButton);
        Window("mark_" + name, x - S(22), y + (h - 16) / 2, 16, 16, kMarker);
        TextIn("t_" + name, x, y, w, h, label);
    }
    // A panel in bucket 0 (drawn first, locked by the scripts).
    void Panel(int x, int y, int w, int h) { Window(BackgroundName(), x, y, w, h, kPanel); }

    // A menu: a panel with one button per entry, each with its keyboard marker, from `top` down.
    void Menu(int top, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const int bw = S(260);
        const int bh = S(32);
        const int gap = S(10);
        const int count = static_cast<int>(entries.size());
        const int panelH = S(32) + count * (bh + gap) - gap;
        const int x = (Width() - bw) / 2;
        Panel(x - S(40), top, bw + S(80), panelH);
        for (int i = 0; i < count; ++i)
            Entry(entries[i].first, x, top + S(16) + i * (bh + gap), bw, bh, entries[i].second);
    }

    bool Save(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << m_text.str();
        return static_cast<bool>(out);
    }

private:
    void Element(const std::string& name, int x, int y, int w, int h, PRect t)
    {
        m_text << name << " " << x << "," << y << "," << w << "," << h << "," << t.x << "," << t.y << ","
               << t.w << "," << t.h << "\n";
    }

    int m_width;
    const PFonts& m_fonts;
    std::ostringstream m_text;
};

// The actions the Controls screen rebinds, with their labels.
const std::vector<std::pair<std::string, std::string>> kActions = {
    {"up", "Up"},     {"down", "Down"},      {"left", "Left"}, {"right", "Right"},
    {"fire", "Fire"}, {"rocket", "Next weapon"}, {"menu", "Menu"}};

constexpr const char* kMenuHint = "Arrows / pad: move     Enter / A: choose     Esc: back";

bool MakeLayouts(const std::string& folder, int width, const PFonts& fonts)
{
    const std::string w = std::to_string(width);
    std::deque<std::pair<std::string, CPLayout>> screens; // references stay valid as it grows
    const auto add = [&](const std::string& name, const std::string& script) -> CPLayout&
    { return screens.emplace_back(name, CPLayout(script, width, fonts)).second; };

    // The title: the game's name large over the main menu.
    {
        CPLayout& menu = add("menu", "menu_ui");
        menu.Text("title", width / 2, menu.S(24), "KORVANE", true, "title");
        menu.Text("subtitle", width / 2, menu.S(24) + menu.LineHeight("title") + menu.S(2),
                  "Вертикальный шутер / a vertical shooter");
        const int top = menu.S(24) + menu.LineHeight("title") + menu.LineHeight("menu") + menu.S(18);
        menu.Menu(top, {{"new_game", "Новая игра / New game"},
                        {"continue", "Продолжить / Continue"},
                        {"scores", "Рекорды / High scores"},
                        {"controls", "Управление / Controls"},
                        {"settings", "Настройки / Settings"},
                        {"exit", "Выход / Exit"}});
        // "Continue" with no level reached: a dead button in its place.
        const int bw = menu.S(260);
        menu.Window("continue_off", (width - bw) / 2, top + menu.S(16) + menu.S(42), bw, menu.S(32),
                    kButtonOff);
        menu.Hint(kMenuHint);
        menu.Cursor();
    }

    {
        CPLayout& pause = add("pause", "menu_ui");
        const int top = pause.Heading("title", pause.Height() / 2 - pause.S(110), "Пауза / Pause");
        pause.Menu(top + pause.S(8), {{"resume", "Вернуться / Resume"}, {"to_menu", "В меню / Main menu"}});
        pause.Hint(kMenuHint);
        pause.Cursor();
    }

    {
        CPLayout& settings = add("settings", "menu_ui");
        const int bw = settings.S(300);
        const int x = (width - bw) / 2;
        const int y = settings.Heading("title", settings.S(60), "Настройки / Settings");
        settings.Panel(x - settings.S(30), y, bw + settings.S(60), settings.S(250));
        const char* rows[2][2] = {{"sound", "Звук / Sound"}, {"music", "Музыка / Music"}};
        for (int i = 0; i < 2; ++i)
        {
            const int ry = y + settings.S(24) + i * settings.S(50);
            const std::string key = rows[i][0];
            const int s = settings.S(28);
            settings.Text("t_" + key, x, ry + (s - settings.LineHeight("menu")) / 2, rows[i][1], false);
            settings.Button(key + "_down", x + bw - 3 * s, ry, s, s, kSmall);
            settings.TextIn("t_" + key + "_down", x + bw - 3 * s, ry, s, s, "-");
            settings.Button(key + "_up", x + bw - s, ry, s, s, kSmall);
            settings.TextIn("t_" + key + "_up", x + bw - s, ry, s, s, "+");
            settings.Window("mark_" + key + "_down", x + bw - 3 * s - settings.S(20), ry + (s - 16) / 2, 16,
                            16, kMarker);
            settings.Window("mark_" + key + "_up", x + bw + settings.S(4), ry + (s - 16) / 2, 16, 16,
                            kMarker);
            settings.Text(key + "_value", x + bw - 2 * s + s / 2 - settings.TextWidth("menu", "50") / 2,
                          ry + (s - settings.LineHeight("menu")) / 2, "50", false);
        }
        // Vertical sync: one button that reads what it is now; the script shows one of its two texts.
        {
            const int ry = y + settings.S(124);
            const int s = settings.S(28);
            settings.Text("t_vsync", x, ry + (s - settings.LineHeight("menu")) / 2, "Синхр. / V-sync", false);
            settings.Button("vsync", x + bw - 3 * s, ry, 3 * s, s, kButton);
            settings.TextIn("vsync_on", x + bw - 3 * s, ry, 3 * s, s, "Вкл / On");
            settings.TextIn("vsync_off", x + bw - 3 * s, ry, 3 * s, s, "Выкл / Off");
            settings.Window("mark_vsync", x + bw - 3 * s - settings.S(20), ry + (s - 16) / 2, 16, 16,
                            kMarker);
        }
        const int bbw = settings.S(160);
        settings.Entry("back", (width - bbw) / 2, y + settings.S(190), bbw, settings.S(32), "Назад / Back");
        settings.Hint("Up / down: choose     Enter: change     Esc: back");
        settings.Cursor();
    }

    // The table of ten; the row of a new entry is lit.
    {
        CPLayout& scores = add("scores", "menu_ui");
        const int pw = scores.S(400);
        const int x = (width - pw) / 2;
        const int y = scores.Heading("title", scores.S(30), "Рекорды / High scores");
        const int rowH = scores.S(28);
        scores.Panel(x, y, pw, scores.S(20) + 10 * rowH);
        const int textDy = (rowH - scores.LineHeight("menu")) / 2;
        for (int i = 0; i < 10; ++i)
        {
            const int ry = y + scores.S(10) + i * rowH;
            const std::string n = std::to_string(i);
            scores.Window("hl" + n, x + scores.S(8), ry, pw - scores.S(16), rowH, kHighlight);
            scores.TextRight("place" + n, x + scores.S(50), ry + textDy, std::to_string(i + 1) + ".");
            scores.Text("name" + n, x + scores.S(70), ry + textDy, "-", false);
            scores.Text("score" + n, x + pw - scores.S(130), ry + textDy, "0", false);
        }
        const int bbw = scores.S(160);
        scores.Entry("back", (width - bbw) / 2, y + scores.S(36) + 10 * rowH, bbw, scores.S(32),
                     "Назад / Back");
        scores.Hint("Enter / Esc: back");
        scores.Cursor();
    }

    // Controls: each action with its keyboard keys and pad buttons; choosing one waits for the new key.
    {
        CPLayout& controls = add("controls", "menu_ui");
        const int pw = controls.S(600);
        const int x = (width - pw) / 2;
        const int y = controls.Heading("title", controls.S(22), "Управление / Controls");
        const int rowH = controls.S(32);
        const int count = static_cast<int>(kActions.size());
        controls.Panel(x, y, pw, controls.S(44) + count * rowH);
        const int textDy = (rowH - 4 - controls.LineHeight("menu")) / 2;
        controls.Text("h_key", x + controls.S(150), y + controls.S(8), "Keyboard", false);
        controls.Text("h_pad", x + controls.S(330), y + controls.S(8), "Pad", false);
        for (int i = 0; i < count; ++i)
        {
            const std::string& a = kActions[static_cast<size_t>(i)].first;
            const int ry = y + controls.S(36) + i * rowH;
            controls.Button("bind_" + a, x + controls.S(30), ry, pw - controls.S(60), rowH - 4, kButton);
            controls.Window("mark_bind_" + a, x + controls.S(8), ry + (rowH - 4 - 16) / 2, 16, 16, kMarker);
            controls.Text("l_" + a, x + controls.S(42), ry + textDy, kActions[static_cast<size_t>(i)].second,
                          false);
            // Long enough for what SetText puts there.
            controls.Text("k_" + a, x + controls.S(150), ry + textDy, "-", false);
            controls.Text("p_" + a, x + controls.S(330), ry + textDy, "-", false);
        }
        const int by = y + controls.S(56) + count * rowH;
        const int bbw = controls.S(160);
        controls.Entry("back", (width - bbw) / 2, by, bbw, controls.S(32), "Назад / Back");
        controls.Hint("Choose an action and press its new key or pad button", "hint");
        controls.Hint("Press the new key or pad button...   Esc: cancel", "waiting");
        // In place of the hint when a binding could not be saved; the script writes why.
        controls.Text("unsaved", x, controls.HintY(), "", false);
        controls.Cursor();
    }

    // The name entry: up to ten letters in boxes; the keyboard types, a pad picks letter by letter, the
    // mouse uses the arrows beside the boxes.
    {
        CPLayout& entry = add("entry", "menu_ui");
        int y = entry.Heading("title", entry.S(50), "Новый рекорд! / High score!");
        entry.TextRight("score_label", width / 2 - entry.S(8), y + entry.S(6), "Очки / Score:");
        entry.Text("score", width / 2 + entry.S(8), y + entry.S(6), "000000", false);
        y += entry.S(48);
        entry.Text("prompt", width / 2, y, "Ваше имя / Your name:");
        y += entry.S(34);
        const int box = entry.S(40);
        const int gap = entry.S(6);
        const int total = 10 * box + 9 * gap;
        const int x0 = (width - total) / 2;
        for (int i = 1; i <= 10; ++i)
        {
            const std::string n = std::to_string(i);
            const int bx = x0 + (i - 1) * (box + gap);
            entry.Window("slot" + n, bx, y, box, box, kSlot);
            entry.Window("cur" + n, bx + entry.S(4), y + box + entry.S(4), box - entry.S(8), entry.S(5),
                         kSlotCursor);
            // One letter per box, set by the script; placed for a letter of middle width.
            entry.Text("c" + n, bx + (box - entry.TextWidth("big", "N")) / 2,
                       y + (box - entry.LineHeight("big")) / 2, " ", false, "big");
        }
        y += box + entry.S(30);
        const int s = entry.S(32);
        const int cx = width / 2;
        const std::pair<const char*, const char*> arrows[4] = {
            {"slot_left", "<"}, {"letter_down", "-"}, {"letter_up", "+"}, {"slot_right", ">"}};
        for (int i = 0; i < 4; ++i)
        {
            const int bx = cx - 2 * s - gap * 3 / 2 + i * (s + gap);
            entry.Button(arrows[i].first, bx, y, s, s, kSmall);
            entry.TextIn(std::string("t_") + arrows[i].first, bx, y, s, s, arrows[i].second);
        }
        y += s + entry.S(20);
        const int bbw = entry.S(160);
        entry.Button("ok", (width - bbw) / 2, y, bbw, entry.S(32), kButton);
        entry.TextIn("t_ok", (width - bbw) / 2, y, bbw, entry.S(32), "Готово / Done");
        entry.Text("help1", width / 2, entry.Height() - 2 * entry.LineHeight("menu") - entry.S(20),
                   "Keys: type the name   Backspace: erase   Enter: done");
        entry.Hint("Pad: up / down letter   left / right move   A: done");
        entry.Cursor();
    }

    // The end of a game: lost or won, with the final score.
    {
        CPLayout& over = add("over", "menu_ui");
        const int y = over.Height() / 2 - over.S(90);
        over.Text("t_over", width / 2, y, "GAME OVER", true, "title");
        over.Text("t_victory", width / 2, y, "VICTORY", true, "title");
        const int sy = y + over.LineHeight("title") + over.S(16);
        over.TextRight("score_label", width / 2 - over.S(10), sy, "Очки / Score:", "big");
        over.Text("score", width / 2 + over.S(10), sy, "000000", false, "big");
        const int bbw = over.S(240);
        over.Button("next", (width - bbw) / 2, sy + over.LineHeight("big") + over.S(30), bbw, over.S(32),
                    kButton);
        over.TextIn("t_next", (width - bbw) / 2, sy + over.LineHeight("big") + over.S(30), bbw, over.S(32),
                    "Дальше / Continue");
        over.Hint("Enter / pad A: continue");
        over.Cursor();
    }

    // The in-game display: lives, weapon and armour slots down the left, the score at the top right, the
    // level at the top centre and the banners of a level's start and end in the middle.
    {
        CPLayout& hud = add("hud", "hud_ui");
        const int s = hud.S(16);
        const int x = hud.S(10);
        hud.Text("t_lives", x, hud.S(8), "Жизни / Lives", false);
        hud.Text("t_weapon", x, hud.S(56), "Оружие / Weapon", false);
        hud.Text("t_armor", x, hud.S(104), "Броня / Armour", false);
        for (int i = 1; i <= 5; ++i)
        {
            const int sx = x + (i - 1) * (s + hud.S(4));
            const std::string n = std::to_string(i);
            if (i <= 3)
            {
                hud.Window("lifes_f" + n, sx, hud.S(32), s, s, kLifeFull);
                hud.Window("lifes_e" + n, sx, hud.S(32), s, s, kLifeEmpty);
            }
            hud.Window("weapon_f" + n, sx, hud.S(80), s, s, kWeaponFull);
            hud.Window("weapon_e" + n, sx, hud.S(80), s, s, kWeaponEmpty);
            hud.Window("armor_f" + n, sx, hud.S(128), s, s, kArmorFull);
            hud.Window("armor_e" + n, sx, hud.S(128), s, s, kArmorEmpty);
        }
        hud.Text("t_score", width - hud.S(150), hud.S(8), "Очки / Score", false);
        hud.Text("score", width - hud.S(150), hud.S(32), "000000", false);
        for (int level = 1; level <= 3; ++level)
        {
            const std::string n = std::to_string(level);
            hud.Text("level" + n, width / 2, hud.S(8), "Уровень / Level " + n);
            hud.Text("banner" + n, width / 2, hud.Height() / 2 - hud.S(60), "LEVEL " + n, true, "title");
        }
        hud.Text("clear", width / 2, hud.Height() / 2 - hud.S(60), "Уровень пройден! / Level clear!", true,
                 "big");
    }

    for (const auto& [name, layout] : screens)
        if (!layout.Save(folder + "/" + name + w + ".int"))
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr,
                     "usage: make-interface MENU.fnt BIG.fnt TITLE.fnt LAYOUT_FOLDER TEXTURE_FOLDER\n");
        return 2;
    }
    PFonts fonts;
    const char* names[3] = {"menu", "big", "title"};
    for (int i = 0; i < 3; ++i)
        if (!fonts[names[i]].Load(argv[1 + i]))
        {
            std::fprintf(stderr, "make-interface: cannot read the font description %s\n", argv[1 + i]);
            return 1;
        }
    const std::string folder = argv[4];
    const std::string textures = argv[5];
    if (!WriteTgaFile(textures + "/ui.tga", kTexture, kTexture, MakeTexture().pixels))
    {
        std::fprintf(stderr, "make-interface: cannot write %s/ui.tga\n", textures.c_str());
        return 1;
    }
    for (int width : kWidths)
        if (!MakeLayouts(folder, width, fonts))
        {
            std::fprintf(stderr, "make-interface: cannot write the layouts in %s\n", folder.c_str());
            return 1;
        }
    return 0;
}
