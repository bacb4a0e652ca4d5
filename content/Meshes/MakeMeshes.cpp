// Builds the Wavefront OBJ sources of the demo's enemy craft, bosses, bonuses, shots, debris and scenery from
// outlines: most parts are flat outlines given a thickness and a raised middle (a prism with a bevelled cap),
// which reads well from the game camera high above the play field. korvane-mesh then turns each OBJ into
// Data/Meshes/<name>.geo.
//
// OBJ coordinates as a modeller sees them: X right, Y up (up the screen in the game: the nose of a craft
// points towards +Y), Z towards the viewer; faces run counter-clockwise seen from outside. Texture coordinates
// are the X and Y of a vertex mapped over the texture, so hull textures show their plates.
//
// usage: make-meshes OBJ_FOLDER

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

struct PPoint
{
    float x, y;
};

struct PRgb
{
    float r, g, b;
};

class PObj
{
public:
    explicit PObj(std::string comment) { m_text << "# " << comment << "\n"; }

    // Starts a node: "" is the root (faces before the first node), other names are nodes below it.
    void Node(const std::string& name)
    {
        if (!name.empty())
            m_text << "o " << name << "\n";
    }

    // A flat outline (counter-clockwise, seen from +Z) given a thickness from zBottom to zTop, with the
    // middle of the top raised by `bulge` and of the bottom lowered by half of it. The outline must be seen
    // whole from its centre point (convex or star-shaped).
    void Prism(const std::vector<PPoint>& outline, float zBottom, float zTop, float bulge, PRgb colour,
               float uvScale = 0.5f, PPoint centre = {1e9f, 0})
    {
        if (centre.x > 1e8f)
        {
            centre = {0, 0};
            for (const PPoint& p : outline)
                centre = {centre.x + p.x / outline.size(), centre.y + p.y / outline.size()};
        }
        const int n = static_cast<int>(outline.size());
        const int top = Vertex(centre.x, centre.y, zTop + bulge, colour, uvScale);
        const int bottom = Vertex(centre.x, centre.y, zBottom - bulge * 0.5f, Shade(colour, 0.6f), uvScale);
        std::vector<int> upper, lower;
        for (const PPoint& p : outline)
        {
            upper.push_back(Vertex(p.x, p.y, zTop, Shade(colour, 0.85f), uvScale));
            lower.push_back(Vertex(p.x, p.y, zBottom, Shade(colour, 0.55f), uvScale));
        }
        for (int i = 0; i < n; ++i)
        {
            const int j = (i + 1) % n;
            Face({top, upper[size_t(i)], upper[size_t(j)]});
            Face({bottom, lower[size_t(j)], lower[size_t(i)]});
            Face({lower[size_t(i)], lower[size_t(j)], upper[size_t(j)], upper[size_t(i)]});
        }
    }

    // A regular outline of `sides` corners of radius r around (cx, cy), turned by `turn` radians.
    static std::vector<PPoint> Circle(int sides, float r, float cx = 0, float cy = 0, float turn = 0)
    {
        std::vector<PPoint> points;
        for (int i = 0; i < sides; ++i)
        {
            const float a = turn + 2 * kPi * i / sides;
            points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return points;
    }

    // A star of `points` spikes between radii inner and outer.
    static std::vector<PPoint> Star(int points, float inner, float outer, float turn = 0)
    {
        std::vector<PPoint> outline;
        for (int i = 0; i < 2 * points; ++i)
        {
            const float a = turn + kPi * i / points;
            const float r = i % 2 ? inner : outer;
            outline.push_back({r * std::cos(a), r * std::sin(a)});
        }
        return outline;
    }

    // The outline of a craft symmetric about the Y axis: the right half from the nose (on the axis) to the
    // tail (on the axis), clockwise; the left half is mirrored.
    static std::vector<PPoint> Mirrored(const std::vector<PPoint>& rightHalf)
    {
        std::vector<PPoint> outline;
        // Counter-clockwise: the nose, down the left side, back up the right side.
        for (const PPoint& p : rightHalf)
            outline.push_back({-p.x, p.y});
        for (size_t i = rightHalf.size() - 1; i-- > 1;)
            outline.push_back(rightHalf[i]);
        return outline;
    }

    std::vector<PPoint> Moved(std::vector<PPoint> points, float dx, float dy) const
    {
        for (PPoint& p : points)
            p = {p.x + dx, p.y + dy};
        return points;
    }

    bool Write(const std::string& path) const
    {
        std::ofstream out(path, std::ios::trunc);
        out << m_text.str();
        return static_cast<bool>(out);
    }

private:
    static PRgb Shade(PRgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

    int Vertex(float x, float y, float z, PRgb c, float uvScale)
    {
        m_text << "v " << x << " " << y << " " << z << " " << c.r << " " << c.g << " " << c.b << "\n";
        m_text << "vt " << 0.5f + x * uvScale << " " << 0.5f + y * uvScale << "\n";
        return ++m_count;
    }

    void Face(const std::vector<int>& corners)
    {
        m_text << "f";
        for (int c : corners)
            m_text << " " << c << "/" << c;
        m_text << "\n";
    }

    std::ostringstream m_text;
    int m_count = 0;
};

constexpr PRgb kWhite{1, 1, 1};
constexpr PRgb kGlass{0.55f, 0.85f, 1};
constexpr PRgb kHot{1, 0.55f, 0.25f};
constexpr PRgb kDark{0.45f, 0.45f, 0.5f};

// Each craft's hull is a node named after its kind ("dart_hull"), which tells the enemies' script what kind
// of craft it was given.

// A gun: a short barrel on a round base at the origin, pointing up the screen. Scripts turn it towards the
// player's ship and fire along it.
void Gun(PObj& obj, float scale, float z)
{
    obj.Node("gun");
    obj.Prism(PObj::Circle(8, 0.22f * scale), z, z + 0.12f * scale, 0.05f * scale, kDark);
    obj.Prism({{-0.06f * scale, 0}, {0.06f * scale, 0}, {0.06f * scale, 0.55f * scale}, {-0.06f * scale, 0.55f * scale}},
              z + 0.05f * scale, z + 0.15f * scale, 0, kWhite);
}

// The spinning ring of a boss: blades around the origin.
void Ring(PObj& obj, int blades, float inner, float outer, float z, PRgb colour)
{
    obj.Node("ring");
    for (int i = 0; i < blades; ++i)
    {
        const float a0 = 2 * kPi * i / blades, a1 = a0 + 2 * kPi / blades * 0.6f;
        const auto at = [](float r, float a) { return PPoint{r * std::cos(a), r * std::sin(a)}; };
        obj.Prism({at(inner, a0), at(outer, a0 + 0.1f), at(outer, a1 + 0.1f), at(inner, a1)}, z, z + 0.15f, 0.05f,
                  colour);
    }
}

void Dart(PObj& obj)
{
    obj.Node("dart_hull");
    obj.Prism(PObj::Mirrored({{0, 0.75f}, {0.14f, 0.15f}, {0.62f, -0.45f}, {0.22f, -0.28f}, {0, -0.42f}}), -0.1f,
              0.1f, 0.12f, kWhite);
    obj.Node("cockpit");
    obj.Prism(PObj::Mirrored({{0, 0.35f}, {0.08f, 0.05f}, {0, -0.1f}}), 0.1f, 0.16f, 0.05f, kGlass);
}

void Saucer(PObj& obj)
{
    obj.Node("saucer_hull");
    obj.Prism(PObj::Circle(16, 0.85f), -0.1f, 0.08f, 0.1f, kWhite, 0.35f);
    obj.Node("dome");
    obj.Prism(PObj::Circle(10, 0.38f), 0.1f, 0.22f, 0.14f, kGlass);
    Gun(obj, 1.0f, 0.3f);
}

void Hornet(PObj& obj)
{
    obj.Node("hornet_hull");
    obj.Prism(PObj::Mirrored({{0, 0.85f}, {0.2f, 0.4f}, {0.22f, -0.5f}, {0, -0.7f}}), -0.12f, 0.12f, 0.12f, kWhite);
    obj.Node("wings");
    obj.Prism(PObj::Mirrored({{0, 0.25f}, {0.9f, -0.35f}, {0.95f, -0.6f}, {0.2f, -0.4f}, {0, -0.45f}}), -0.05f,
              0.05f, 0.04f, {0.85f, 0.85f, 0.85f});
    Gun(obj, 0.9f, 0.15f);
}

void Brute(PObj& obj)
{
    obj.Node("brute_hull");
    obj.Prism(PObj::Mirrored({{0, 1.1f}, {0.55f, 0.9f}, {0.8f, 0.2f}, {0.8f, -0.7f}, {0.45f, -1.0f}, {0, -0.9f}}),
              -0.25f, 0.2f, 0.18f, kWhite, 0.3f);
    obj.Node("pods");
    for (float side : {-1.0f, 1.0f})
        obj.Prism(obj.Moved({{-0.22f, -0.8f}, {0.22f, -0.8f}, {0.22f, 0.6f}, {0, 0.8f}, {-0.22f, 0.6f}}, side * 1.05f, 0),
                  -0.2f, 0.15f, 0.08f, {0.8f, 0.8f, 0.85f}, 0.3f);
    obj.Node("engines");
    for (float side : {-1.0f, 1.0f})
        obj.Prism(PObj::Circle(8, 0.16f, side * 1.05f, -0.9f), -0.1f, 0.1f, 0.02f, kHot);
    Gun(obj, 1.4f, 0.32f);
}

void Mine(PObj& obj)
{
    obj.Node("mine_hull");
    obj.Prism(PObj::Star(8, 0.38f, 0.7f), -0.15f, 0.15f, 0.12f, kWhite, 0.4f);
    obj.Node("core");
    obj.Prism(PObj::Circle(8, 0.2f), 0.15f, 0.25f, 0.08f, kHot);
}

// Boss of level 1: a wide crescent with a turret in the middle and a ring of blades around it.
void Boss1(PObj& obj)
{
    obj.Prism(PObj::Mirrored({{0, 1.2f}, {1.2f, 1.4f}, {2.6f, 0.6f}, {3.0f, -0.8f}, {2.2f, -0.4f}, {1.3f, -1.4f},
                              {0.5f, -1.3f}, {0, -1.6f}}),
              -0.4f, 0.3f, 0.3f, kWhite, 0.18f, {0, 0});
    obj.Node("wingtips");
    for (float side : {-1.0f, 1.0f})
        obj.Prism(PObj::Circle(6, 0.35f, side * 2.5f, 0.2f), 0.3f, 0.45f, 0.1f, kHot);
    Ring(obj, 6, 1.0f, 1.35f, 0.35f, {0.9f, 0.8f, 0.5f});
    Gun(obj, 1.8f, 0.5f);
}

// Boss of level 2: three lobes round a core, a ring and a turret.
void Boss2(PObj& obj)
{
    std::vector<PPoint> outline;
    for (int i = 0; i < 36; ++i)
    {
        const float a = 2 * kPi * i / 36;
        const float r = 2.1f + 1.0f * std::cos(3 * a - kPi / 2);
        outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    obj.Prism(outline, -0.4f, 0.3f, 0.35f, kWhite, 0.15f, {0, 0});
    obj.Node("pods");
    for (int i = 0; i < 3; ++i)
    {
        const float a = 2 * kPi * i / 3 + kPi / 2 - kPi / 3;
        obj.Prism(PObj::Circle(8, 0.45f, 2.4f * std::cos(a + kPi / 3), 2.4f * std::sin(a + kPi / 3)), 0.3f, 0.5f, 0.15f,
                  {1, 0.5f, 0.9f});
    }
    Ring(obj, 8, 1.0f, 1.4f, 0.4f, {0.6f, 0.8f, 1});
    Gun(obj, 2.0f, 0.55f);
}

// Boss of level 3: a long dreadnought with spikes, two gun decks, a ring and a turret.
void Boss3(PObj& obj)
{
    obj.Prism(PObj::Mirrored({{0, 2.4f}, {0.7f, 1.9f}, {1.2f, 0.8f}, {3.4f, 0.4f}, {3.6f, -0.4f}, {1.6f, -0.5f},
                              {1.4f, -1.8f}, {0.6f, -2.2f}, {0, -1.9f}}),
              -0.5f, 0.35f, 0.4f, kWhite, 0.15f, {0, 0});
    obj.Node("spikes");
    for (float side : {-1.0f, 1.0f})
    {
        obj.Prism({{side * 3.1f, 0.45f}, {side * 3.6f, 1.6f}, {side * 3.55f, 0.2f}}, -0.1f, 0.2f, 0, kHot,
                  0.15f);
        obj.Prism(PObj::Circle(6, 0.4f, side * 2.4f, 0.0f), 0.35f, 0.55f, 0.1f, {0.7f, 0.7f, 0.8f});
    }
    Ring(obj, 5, 1.1f, 1.5f, 0.4f, {1, 0.4f, 0.3f});
    Gun(obj, 2.2f, 0.6f);
}

// A bonus: a frame of six bars round a gem that spins (the gem's idle animation); the gem hangs on the frame,
// as in the hand-made bonus.obj, so scripts tell them apart the same way.
void Bonus(PObj& obj)
{
    obj.Node("frame");
    const std::vector<PPoint> outer = PObj::Circle(6, 0.62f, 0, 0, kPi / 6), inner = PObj::Circle(6, 0.48f, 0, 0, kPi / 6);
    for (size_t i = 0; i < 6; ++i)
    {
        const size_t j = (i + 1) % 6;
        obj.Prism({inner[i], outer[i], outer[j], inner[j]}, -0.04f, 0.04f, 0, kWhite);
    }
    obj.Node("frame/gem");
    obj.Prism(PObj::Circle(4, 0.36f, 0, 0, kPi / 2), -0.18f, 0.18f, 0.12f, kWhite);
}

void Rocket(PObj& obj)
{
    obj.Prism(PObj::Mirrored({{0, 0.3f}, {0.06f, 0.15f}, {0.06f, -0.15f}, {0.14f, -0.28f}, {0, -0.2f}}), -0.05f, 0.05f,
              0.03f, {1, 0.9f, 0.7f});
}

void Pellet(PObj& obj)
{
    obj.Prism(PObj::Circle(6, 0.17f), 0, 0.01f, 0, {0.5f, 1, 0.6f}, 0);
}

void Orb(PObj& obj)
{
    obj.Prism(PObj::Circle(8, 0.22f), 0, 0.01f, 0, {1, 0.35f, 0.9f}, 0);
}

void Shard(PObj& obj)
{
    obj.Prism({{-0.2f, -0.12f}, {0.25f, -0.05f}, {0, 0.22f}}, -0.04f, 0.04f, 0.02f, {0.8f, 0.75f, 0.7f});
}

void Girder(PObj& obj)
{
    obj.Prism({{-1.6f, -0.18f}, {1.6f, -0.18f}, {1.6f, 0.18f}, {-1.6f, 0.18f}}, -0.18f, 0.18f, 0.05f, kWhite, 0.3f);
    obj.Node("brace");
    obj.Prism({{-1.2f, 0.1f}, {-0.9f, 0.1f}, {0.2f, 1.1f}, {-0.1f, 1.1f}}, -0.1f, 0.1f, 0, {0.8f, 0.8f, 0.8f}, 0.3f);
    obj.Prism({{0.2f, 1.1f}, {1.3f, 0.1f}, {1.0f, 0.1f}, {0.0f, 1.0f}}, -0.1f, 0.1f, 0, {0.8f, 0.8f, 0.8f}, 0.3f);
}

void Crystal(PObj& obj)
{
    obj.Prism(PObj::Mirrored({{0, 1.4f}, {0.3f, 0.6f}, {0.3f, -0.7f}, {0, -1.0f}}), -0.3f, 0.3f, 0.2f, kWhite, 0.3f);
    obj.Prism(obj.Moved(PObj::Mirrored({{0, 0.8f}, {0.2f, 0.3f}, {0.2f, -0.5f}, {0, -0.6f}}), 0.55f, -0.3f), -0.2f,
              0.2f, 0.15f, {0.8f, 1, 0.9f}, 0.3f);
}

// The sky: one square, 1 x 1, drawn far below the play field and scaled by the level.
void Sky(PObj& obj)
{
    obj.Prism({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}, 0, 0, 0, kWhite, 1.0f);
}

struct PModel
{
    const char* name;
    const char* comment;
    void (*build)(PObj&);
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make-meshes OBJ_FOLDER\n");
        return 2;
    }
    const PModel models[] = {
        {"dart", "A dart: a small fast interceptor.", Dart},
        {"saucer", "A saucer: a disc with a dome and a turret that turns towards the player.", Saucer},
        {"hornet", "A hornet: a fighter with swept wings and a gun on its nose.", Hornet},
        {"brute", "A brute: a heavy gunship with two pods and a big turret.", Brute},
        {"mine", "A mine: a spiked star with a hot core.", Mine},
        {"boss1", "The boss of level 1.", Boss1},
        {"boss2", "The boss of level 2.", Boss2},
        {"boss3", "The boss of level 3.", Boss3},
        {"bonus_armor", "The armour bonus.", Bonus},
        {"bonus_weapon", "The weapon bonus.", Bonus},
        {"bonus_life", "The life bonus.", Bonus},
        {"rocket", "The player's seeking rocket.", Rocket},
        {"pellet", "A shot of the player's spread gun.", Pellet},
        {"orb", "A boss's shot.", Orb},
        {"shard", "A piece of debris.", Shard},
        {"girder", "Scenery of level 2: a broken girder.", Girder},
        {"crystal", "Scenery of level 3: a crystal.", Crystal},
        {"sky", "A tile of a level's sky.", Sky},
    };
    const std::string folder = argv[1];
    for (const PModel& model : models)
    {
        PObj obj(model.comment);
        model.build(obj);
        const std::string path = folder + "/" + model.name + ".obj";
        if (!obj.Write(path))
        {
            std::fprintf(stderr, "make-meshes: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
