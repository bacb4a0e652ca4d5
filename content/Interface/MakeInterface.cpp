// Makes the demo's interface: the texture every window and button is cut from (ui.tga) and the layouts of
// the menu, pause, settings, score table and in-game display for each screen width of the video modes. Texts
// are centred with the glyph widths of the menu font, which korvane-font made before this runs.
//
// usage: make-interface MENU_FONT.fnt LAYOUT_FOLDER TEXTURE_FOLDER

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib> // Required for: std::exit
#include <fstream>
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

bool WriteTga(const std::string& path, const PImage& image)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = kTexture & 0xFF;
    bytes[13] = kTexture >> 8;
    bytes[14] = kTexture & 0xFF;
    bytes[15] = kTexture >> 8;
    bytes[16] = 32;
    bytes[17] = 0x28; // 8 alpha bits, top row first
    for (uint32_t pixel : image.pixels)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(pixel >> shift));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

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

class CPLayout
{
public:
    CPLayout(const std::string& script, int width, const PFontWidths& font) : m_width(width), m_font(font)
    {
        m_text << script << "\nui.tga," << kTexture << "," << kTexture << "\nlight,off,0,0,1,1,1,1\n";
    }

    int S(int value) const { return value * m_width / 640; }
    int Width() const { return m_width; }
    int Height() const { return m_width * 3 / 4; }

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
    // A text line in the menu font; `centreX` centres it on that x, else it starts at x.
    void Text(const std::string& name, int x, int y, const std::string& utf8, bool centre = true)
    {
        const std::string text = ToCp1251(utf8);
        const int left = centre ? x - static_cast<int>(m_font.Width(text) / 2) : x;
        m_text << "text\n" << name << " \"menu," << left << "," << y << "," << text << "\"\n";
    }
    // A text centred in a box.
    void TextIn(const std::string& name, int x, int y, int w, int h, const std::string& utf8)
    {
        Text(name, x + w / 2, y + (h - static_cast<int>(m_font.lineHeight)) / 2, utf8);
    }
    void Cursor() { Window("cursor", 0, 0, 16, 16, kCursor); }

    // A menu: a panel with a title and one button per entry, each with its keyboard marker.
    void Menu(const std::string& title, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const int bw = S(260);
        const int bh = S(34);
        const int gap = S(12);
        const int count = static_cast<int>(entries.size());
        const int panelH = S(70) + count * (bh + gap);
        const int px = (Width() - bw) / 2 - S(30);
        const int py = (Height() - panelH) / 2;
        Window(BackgroundName(), px, py, bw + S(60), panelH, kPanel);
        Text("title", Width() / 2, py + S(16), title);
        for (int i = 0; i < count; ++i)
        {
            const int x = (Width() - bw) / 2;
            const int y = py + S(56) + i * (bh + gap);
            Button(entries[i].first, x, y, bw, bh, kButton);
            Window("mark_" + entries[i].first, x - S(22), y + (bh - 16) / 2, 16, 16, kMarker);
            TextIn("t_" + entries[i].first, x, y, bw, bh, entries[i].second);
        }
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
    const PFontWidths& m_font;
    std::ostringstream m_text;
};

bool MakeLayouts(const std::string& folder, int width, const PFontWidths& font)
{
    const std::string w = std::to_string(width);
    CPLayout menu("menu_ui", width, font);
    menu.Menu("KORVANE", {{"new_game", "Новая игра / New game"},
                          {"continue", "Продолжить / Continue"},
                          {"scores", "Рекорды / High scores"},
                          {"settings", "Настройки / Settings"},
                          {"exit", "Выход / Exit"}});
    menu.Cursor();

    CPLayout pause("menu_ui", width, font);
    pause.Menu("Пауза / Pause", {{"resume", "Вернуться / Resume"}, {"to_menu", "В меню / Main menu"}});
    pause.Cursor();

    CPLayout settings("menu_ui", width, font);
    {
        const int bw = settings.S(300);
        const int x = (width - bw) / 2;
        const int y = settings.Height() / 2 - settings.S(110);
        settings.Window(BackgroundName(), x - settings.S(30), y, bw + settings.S(60), settings.S(230),
                        kPanel);
        settings.Text("title", width / 2, y + settings.S(14), "Настройки / Settings");
        const char* rows[2][2] = {{"sound", "Звук / Sound"}, {"music", "Музыка / Music"}};
        for (int i = 0; i < 2; ++i)
        {
            const int ry = y + settings.S(60) + i * settings.S(50);
            const std::string key = rows[i][0];
            settings.Text("t_" + key, x, ry + settings.S(6), rows[i][1], false);
            const int s = settings.S(28);
            settings.Button(key + "_down", x + bw - 3 * s, ry, s, s, kSmall);
            settings.TextIn("t_" + key + "_down", x + bw - 3 * s, ry, s, s, "-");
            settings.Button(key + "_up", x + bw - s, ry, s, s, kSmall);
            settings.TextIn("t_" + key + "_up", x + bw - s, ry, s, s, "+");
            settings.Window("mark_" + key + "_down", x + bw - 3 * s - settings.S(20), ry + (s - 16) / 2, 16,
                            16, kMarker);
            settings.Window("mark_" + key + "_up", x + bw + settings.S(4), ry + (s - 16) / 2, 16, 16,
                            kMarker);
            settings.Text(key + "_value", x + bw - 2 * s + s / 2, ry + settings.S(6), "50");
        }
        const int by = y + settings.S(170);
        const int bbw = settings.S(160);
        settings.Button("back", (width - bbw) / 2, by, bbw, settings.S(34), kButton);
        settings.Window("mark_back", (width - bbw) / 2 - settings.S(22), by + (settings.S(34) - 16) / 2, 16,
                        16, kMarker);
        settings.TextIn("t_back", (width - bbw) / 2, by, bbw, settings.S(34), "Назад / Back");
    }
    settings.Cursor();

    CPLayout scores("menu_ui", width, font);
    {
        const int pw = scores.S(360);
        const int x = (width - pw) / 2;
        const int y = scores.Height() / 2 - scores.S(200);
        scores.Window(BackgroundName(), x, y, pw, scores.S(400), kPanel);
        scores.Text("title", width / 2, y + scores.S(12), "Рекорды / High scores");
        for (int i = 0; i < 10; ++i)
        {
            const int ry = y + scores.S(50) + i * scores.S(28);
            scores.Text("name" + std::to_string(i), x + scores.S(30), ry, "-", false);
            scores.Text("score" + std::to_string(i), x + pw - scores.S(120), ry, "0", false);
        }
        const int bbw = scores.S(160);
        const int by = y + scores.S(340);
        scores.Button("back", (width - bbw) / 2, by, bbw, scores.S(34), kButton);
        scores.Window("mark_back", (width - bbw) / 2 - scores.S(22), by + (scores.S(34) - 16) / 2, 16, 16,
                      kMarker);
        scores.TextIn("t_back", (width - bbw) / 2, by, bbw, scores.S(34), "Назад / Back");
    }
    scores.Cursor();

    // The in-game display: lives, weapon and armour slots down the left, the score at the top right.
    CPLayout hud("hud_ui", width, font);
    {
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
    }

    return menu.Save(folder + "/menu" + w + ".int") && pause.Save(folder + "/pause" + w + ".int") &&
           settings.Save(folder + "/settings" + w + ".int") && scores.Save(folder + "/scores" + w + ".int") &&
           hud.Save(folder + "/hud" + w + ".int");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: make-interface MENU_FONT.fnt LAYOUT_FOLDER TEXTURE_FOLDER\n");
        return 2;
    }
    PFontWidths font;
    if (!font.Load(argv[1]))
    {
        std::fprintf(stderr, "make-interface: cannot read the font description %s\n", argv[1]);
        return 1;
    }
    const std::string folder = argv[2];
    const std::string textures = argv[3];
    if (!WriteTga(textures + "/ui.tga", MakeTexture()))
    {
        std::fprintf(stderr, "make-interface: cannot write %s/ui.tga\n", textures.c_str());
        return 1;
    }
    for (int width : kWidths)
        if (!MakeLayouts(folder, width, font))
        {
            std::fprintf(stderr, "make-interface: cannot write the layouts in %s\n", folder.c_str());
            return 1;
        }
    return 0;
}
