// Weapons, shots and explosions through real objects: the weapons table, pooling, flight, hits on a level's
// enemies and player with the "shot" command reaching their scripts in Lua, explosions and their frames,
// debris, homing, the launch-sound rule, and the bounds bad data runs into.

#include "core/Kernel.h"
#include "core/ObjectReference.h"
#include "game/Explosion.h"
#include "game/WeaponsSystem.h"
#include "particles/ParticlesManager.h"
#include "tests/game/LevelTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace leveltest;
using ::testing::HasSubstr;

namespace
{
// Keeps every "shot" it hears, joined with "|"; with `place` set, puts its object at the origin when it comes
// into play.
const char kTargetScript[] = R"lua(
shots = ""
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "shot" then
            shots = shots .. table.concat({GetCurrentParams(globalObject)}, ",") .. "|"
        elseif command == "add_object" and place then
            SetPTransformation(StringToPointer(GetCurrentParams(globalObject)), 0, 0, 0, 0, 0, 0)
        end
    end
    Update()
end
)lua";

// Each entry is a name, a class, then semicolon-separated fields. For simple, rocket and srocket
// the fields are model, target side, speed, damage, explosion, then for rockets trail name, trail
// size and trail lifetime, and the sound last. For s_explosion they are texture, columns, rows,
// frame rate, quad half-size, quad count, shrink per quad, depth per quad, colour and sound.
const char kWeapons[] = "bolt simple bolt;enemy;10;1;boom;none\n"
                        "ebolt simple bolt;Enemy;10;2;boom;none\n"
                        "boom s_explosion boom.tga;4;2;16;1;3;0.25;0.01;1,0.5,0.25;none\n"
                        "trail rocket bolt;enemy;10;3;boom;smoke;0.2;0.5;none\n"
                        "seek srocket bolt;enemy;1;4;boom;smoke;0.2;0.5;none\n";

class WeaponsTest : public CPLevelTest
{
protected:
    void SetUp() override
    {
        CPLevelTest::SetUp();
        // Every weapon here names the model bolt, which loads from this geometry and mesh file.
        WriteBoxGeometry("bolt.geo", "bolt", 0.0f);
        WriteDiskFile("Data/Meshes/bolt.rdf", "geometry = bolt.geo\n[bolt]\n");
        weapons = MakeRef<CPWeaponsSystem>();
        particles = MakeRef<CPParticlesManager>();
        // Rocket trails named smoke and gib pieces emit particles of these types, which the tests
        // count.
        particles->LoadText("smoke smoke.tga additive.fx\ngib1 dust.tga additive.fx\n");
    }

    void TearDown() override
    {
        weapons = nullptr;
        particles = nullptr;
        // Restores the default launch sound factory, which one test replaces.
        SetLaunchSoundFactory(nullptr);
        CPLevelTest::TearDown();
    }

    // One frame of the weapons system.
    void Step(float dt)
    {
        // Shots move by the global frame time, so it is set before each update.
        g_deltaTime = dt;
        weapons->Update();
    }

    CPShot* InFlight(size_t i) const { return weapons->GetInFlight().at(i).Get(); }

    // The level with one enemy standing at (0, -5) (its box spans y -5.5 ... -4.5), started and run for a
    // frame so that the enemy is in play; the "enemy" and "player" scripts keep the shots they hear.
    void StartLevelWithEnemy()
    {
        WriteList("player t_level\nenemy t_level\n");
        WriteScript("player", std::string("place = true\n") + kTargetScript);
        WriteScript("enemy", kTargetScript);
        // The manager is created here and reached afterwards through g_pScriptManager.
        new CPScriptManager();
        ASSERT_TRUE(g_pScriptManager->LoadScriptList());
        // The end marker sits at -100, and the one enemy follows a straight spline from (0, -5)
        // down to (0, -6).
        WriteLevel("fight.lvl", LevelWith({EndMarker(-100)},
                                          {StraightSpline("enemy-1-0-0-0-0", {{0, -5, 0}, {0, -6, 0}})}));
        ASSERT_TRUE(level->Load("fight.lvl"));
        level->Start();
        // One frame brings the enemy into play.
        Run(1, 0.0f);
        ASSERT_EQ(level->GetEnemies().size(), 1u);
    }

    std::string Shots(const char* script) const
    {
        return Global(g_pScriptManager->GetScript(script).Get(), "shots");
    }

    RefPtr<CPWeaponsSystem> weapons;
    RefPtr<CPParticlesManager> particles;
};

TEST_F(WeaponsTest, TableJoinsTheParameterTextAndLogsUnknownClassesWithTheirLineNumber)
{
    // Comment and blank lines are skipped. laser1 is defined twice, odd has an unknown class,
    // sparse has no fields, and word has numbers that are not numbers plus a seventh field. The
    // damage " 1" still reads as 1 despite its leading space.
    weapons->LoadText("// weapons\n"
                      "laser1 simple bolt;enemy;12; 1;small_boom;laser\n"
                      "\n"
                      "odd rocket2 bolt;enemy;1;1;x;none\n"
                      "laser1 simple bolt;player;1;1;x;none\n"
                      "sparse simple\n"
                      "word simple bolt;enemy;fast;lots;x;none;extra\n");
    const auto* laser = weapons->FindPool("laser1");
    ASSERT_NE(laser, nullptr);
    ASSERT_EQ(laser->size(), 2u) << "a second definition waits in the pool";
    const auto* bullet = dynamic_cast<const CPBullet*>((*laser)[0].Get());
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->GetWeaponName(), "laser1");
    // The object name is the shot's class name, not the weapon's.
    EXPECT_EQ(bullet->GetName(), "CPShot");
    // The lowercase side enemy does not hit the player.
    EXPECT_FALSE(bullet->HitsPlayer());
    EXPECT_FLOAT_EQ(bullet->GetSpeed(), 12.0f);
    EXPECT_FLOAT_EQ(bullet->GetDamage(), 1.0f);
    EXPECT_EQ(bullet->GetExplosionName(), "small_boom");
    EXPECT_EQ(bullet->GetSoundName(), "laser");
    EXPECT_NE(bullet->GetSound(), nullptr);
    EXPECT_FALSE(bullet->GetVertices().empty()) << "the model bolt.rdf";

    EXPECT_EQ(weapons->FindPool("odd"), nullptr);
    bool logged = false;
    for (const auto& [channel, message] : log)
        if (channel == kLogFormat && message.find("line 4") != std::string::npos &&
            message.find("rocket2") != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged) << "the unknown class on line 4 goes to channel 1";

    // Missing fields read as empty text and 0; text that is no number reads as 0; the sound is the last
    // field.
    const auto* sparse = dynamic_cast<const CPBullet*>(weapons->FindPool("sparse")->front().Get());
    EXPECT_FLOAT_EQ(sparse->GetSpeed(), 0.0f);
    // An empty target side hits the player.
    EXPECT_TRUE(sparse->HitsPlayer());
    EXPECT_EQ(sparse->GetSound(), nullptr);
    const auto* word = dynamic_cast<const CPBullet*>(weapons->FindPool("word")->front().Get());
    EXPECT_FLOAT_EQ(word->GetSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(word->GetDamage(), 0.0f);
    // With seven fields the sound is the last one, extra, not the sixth.
    EXPECT_EQ(word->GetSoundName(), "extra");
}

TEST_F(WeaponsTest, FinishedShotsAreReusedLastReturnedFirst)
{
    // Three shots fired outside the playing area all end on the first step and return to the pool,
    // which then holds the template plus three.
    weapons->LoadText(kWeapons);
    // Fired from outside the playing area: each ends in its first update.
    for (int i = 0; i < 3; ++i)
        weapons->Fire("bolt", {100.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    const std::vector<CPShot*> first = {InFlight(0), InFlight(1), InFlight(2)};
    const CPShot* bulletTemplate = weapons->FindPool("bolt")->front().Get();
    for (const CPShot* shot : first)
        EXPECT_NE(shot, bulletTemplate) << "clones of the template";
    Step(0.1f);
    EXPECT_TRUE(weapons->GetInFlight().empty());
    ASSERT_EQ(weapons->FindPool("bolt")->size(), 4u);

    for (int i = 0; i < 3; ++i)
        weapons->Fire("bolt", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    // The shot that returned last is fired first.
    EXPECT_EQ(InFlight(0), first[2]);
    EXPECT_EQ(InFlight(1), first[1]);
    EXPECT_EQ(InFlight(2), first[0]);
    // After three reuses only the template remains.
    EXPECT_EQ(weapons->FindPool("bolt")->size(), 1u);

    weapons->Fire("nothing", {}, {0.0f, -1.0f, 0.0f});
    weapons->Fire("bolt", {NAN, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    EXPECT_EQ(weapons->GetInFlight().size(), 3u)
        << "an unknown weapon and a point that is no number fire nothing";

    // Clear returns every shot in flight to its pool, so the pool is back to four.
    weapons->Clear();
    EXPECT_TRUE(weapons->GetInFlight().empty());
    EXPECT_EQ(weapons->FindPool("bolt")->size(), 4u);
}

TEST_F(WeaponsTest, ShotsExpireByDistance)
{
    weapons->LoadText(kWeapons);
    // Without a level nothing is hit, so shots end only by distance.
    level.reset(); // nothing to hit and no playing area
    weapons->Fire("bolt", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    weapons->Fire("seek", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    // Steps of 10 units for the bullet (speed 10) and 1 for the seeking rocket (speed 1), 1 s a frame.
    std::vector<size_t> counts;
    for (int frame = 1; frame <= 21; ++frame)
    {
        Step(1.0f);
        counts.push_back(weapons->GetInFlight().size());
    }
    // The bullet flies 50 units and ends in its sixth frame. The rocket passes 20 in its 21st frame and
    // explodes one more step on, at 22 units (the explosion updated in the same walk).
    EXPECT_EQ(counts[4], 2u);
    EXPECT_EQ(counts[5], 1u);
    EXPECT_EQ(counts[19], 1u);
    ASSERT_EQ(counts[20], 1u);
    // The one left is the rocket's explosion, in the rocket's place.
    const auto* explosion = dynamic_cast<const CPSpriteExplosion*>(InFlight(0));
    ASSERT_NE(explosion, nullptr);
    EXPECT_NEAR(explosion->GetLight().position.y, -22.0f + 0.5f, 1e-4f)
        << "half a unit back along the flight";
}

TEST_F(WeaponsTest, HitSendsShotToTheEnemysScriptAndExplodesOneStepBeyond)
{
    StartLevelWithEnemy();
    weapons->LoadText(kWeapons);
    CPRenderObject* enemy = level->GetEnemies()[0].Get();
    // The bullet and the rocket 0.2 beside it both fly downward at speed 10, one unit per 0.1 s
    // step.
    weapons->Fire("bolt", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    weapons->Fire("trail", {0.2f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    // Steps of 1 unit: the segments from 0, -1, ... -4 end inside the box and register nothing; the one from
    // -5 starts inside it and hits.
    for (int frame = 0; frame < 5; ++frame)
        Step(0.1f);
    ASSERT_EQ(weapons->GetInFlight().size(), 2u);
    // After five steps the bullet sits at y -5, inside the enemy's box.
    EXPECT_FLOAT_EQ(InFlight(0)->GetPosition().y, -5.0f);
    Step(0.1f);
    ASSERT_EQ(weapons->GetInFlight().size(), 2u) << "the two explosions";
    for (size_t i = 0; i < 2; ++i)
    {
        const auto* explosion = dynamic_cast<const CPSpriteExplosion*>(InFlight(i));
        ASSERT_NE(explosion, nullptr);
        EXPECT_FLOAT_EQ(explosion->GetPosition().y, -6.0f) << "one step beyond the hit";
        EXPECT_NEAR(WorldPosition(*explosion).y, -6.0f, 1e-5f);
    }
    EXPECT_GT(particles->CountParticles(), 0u) << "the rocket's trail";
    Pass(); // the enemy's script reads its queue
    const std::string reference = FormatObjectReference(enemy);
    // Each report holds the enemy's reference twice and the damage, 1 for the bullet and 3 for the
    // rocket; only the bullet adds the side word.
    EXPECT_EQ(Shots("enemy"),
              reference + "," + reference + ",1.000000,enemy|" + reference + "," + reference + ",3.000000|")
        << "the bullet names the side, the rocket doesn't";
    EXPECT_EQ(Shots("player"), "");
}

TEST_F(WeaponsTest, TargetSideEnemyWithACapitalHitsThePlayer)
{
    StartLevelWithEnemy();
    weapons->LoadText(kWeapons);
    // The level is updated once before its player position is read.
    level->Update();
    const PVector3 player = level->playerPosition;
    // From 3 units below the ship, toward it, through nothing else.
    weapons->Fire("ebolt", player + PVector3{0.0f, -3.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    // Six steps of 1 unit cover the 3 units to the ship.
    for (int frame = 0; frame < 6; ++frame)
        Step(0.1f);
    Pass();
    const std::string ship = FormatObjectReference(level->GetPlayer());
    // The damage 2 comes from ebolt's fourth field, and the side word is player.
    EXPECT_EQ(Shots("player"), ship + "," + ship + ",2.000000,player|");
    EXPECT_EQ(Shots("enemy"), "");
}

TEST_F(WeaponsTest, AWeaponWhoseExplosionIsItselfFiresOnceMorePerFrame)
{
    StartLevelWithEnemy();
    // The explosion field names the weapon itself.
    weapons->LoadText("loop simple bolt;enemy;0;1;loop;none\n");
    // Speed 0 inside the enemy: every update hits at distance 0 and fires the weapon again at the same spot.
    weapons->Fire("loop", {0.0f, -5.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    for (int frame = 0; frame < 3; ++frame)
    {
        Step(0.1f);
        EXPECT_EQ(weapons->GetInFlight().size(), 1u);
    }
    // After three frames the loop has left no more than three shots in the pool.
    EXPECT_LE(weapons->FindPool("loop")->size(), 3u);
}

TEST_F(WeaponsTest, SeekingRocketWithNoEnemyInPlaySteersTowardTheFarPointBelow)
{
    WriteLevel("empty.lvl", LevelWith({EndMarker(-100)}));
    ASSERT_TRUE(level->Load("empty.lvl"));
    weapons->LoadText(kWeapons);
    // Fired sideways along x into a level with no enemies.
    weapons->Fire("seek", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    for (int frame = 0; frame < 2; ++frame)
        Step(0.1f);
    EXPECT_FLOAT_EQ(InFlight(0)->GetDirection().x, 1.0f) << "no homing in the first 0.3 s";
    for (int frame = 0; frame < 21; ++frame)
        Step(0.1f);
    const PVector3 direction = InFlight(0)->GetDirection();
    // After 2.3 s the direction points almost straight along -y.
    EXPECT_LT(direction.y, -0.999f);
    EXPECT_NEAR(direction.x, 0.0f, 0.01f);
    EXPECT_EQ(static_cast<CPSeekingRocket*>(InFlight(0))->GetTarget(), nullptr);
}

TEST_F(WeaponsTest, SeekingRocketTurnsTowardAnEnemyInPlay)
{
    StartLevelWithEnemy();
    weapons->LoadText(kWeapons);
    // Fired upward from 3 units to the right of the enemy, at its height.
    weapons->Fire("seek", {3.0f, -5.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    for (int frame = 0; frame < 20; ++frame)
        Step(0.1f);
    ASSERT_FALSE(weapons->GetInFlight().empty());
    EXPECT_EQ(static_cast<CPSeekingRocket*>(InFlight(0))->GetTarget(), level->GetEnemies()[0].Get());
    EXPECT_LT(InFlight(0)->GetDirection().x, -0.5f) << "heading for the enemy to its left";
}

TEST_F(WeaponsTest, ExplosionPlaysEveryFrameOfItsAtlasWithAFadingLight)
{
    weapons->LoadText(kWeapons);
    weapons->Fire("boom", {1.0f, 2.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    auto* explosion = dynamic_cast<CPSpriteExplosion*>(InFlight(0));
    ASSERT_NE(explosion, nullptr);
    // 4 columns × 2 rows give 8 frames.
    ASSERT_EQ(explosion->GetFrameCount(), 8);
    // Fired at y 2 heading along -y, the light sits half a unit back at y 2.5.
    EXPECT_FLOAT_EQ(explosion->GetLight().position.y, 2.5f);
    EXPECT_FLOAT_EQ(explosion->GetLight().range, 3.0f);
    EXPECT_FLOAT_EQ(explosion->GetLight().attenuation1, 0.33333334f);
    // 4 columns, 2 rows at 16 frames a second: 0.5 s, frames 0 ... 7 row by row.
    for (int frame = 0; frame < 8; ++frame)
    {
        Step(1.0f / 16.0f);
        ASSERT_EQ(weapons->GetInFlight().size(), 1u) << frame;
        const PVector2 uv = explosion->GetVertices()[4].tex0; // second quad, first corner
        // Frame f is at column f % 4 and row f / 4; frame 5, for example, gives u 0.25 and v 0.5.
        EXPECT_EQ(uv, (PVector2{static_cast<float>(frame % 4) / 4.0f, static_cast<float>(frame / 4) / 2.0f}));
        EXPECT_EQ(explosion->GetWorldVertices()[4].tex0, uv);
        // The light fades linearly from the base colour (1, 0.5, 0.25). At frame 2 green is 0.5 ×
        // 6/8.
        const float fade = static_cast<float>(8 - frame) / 8.0f;
        EXPECT_FLOAT_EQ(explosion->GetLight().diffuse.g, 0.5f * fade);
        EXPECT_FLOAT_EQ(explosion->GetLight().specular.b, 0.25f * fade);
    }
    // Eight steps of 1/16 s make the 0.5 s the animation lasts, and the ninth step ends it.
    EXPECT_FLOAT_EQ(explosion->GetElapsed(), 0.5f);
    Step(1.0f / 16.0f);
    EXPECT_TRUE(weapons->GetInFlight().empty());
}

TEST_F(WeaponsTest, ExplosionQuadsShrinkAndStepInDepth)
{
    weapons->LoadText(kWeapons);
    const auto* boom = weapons->FindPool("boom")->front().Get();
    const std::vector<PVertex>& vertices = boom->GetVertices();
    // Three quads of four vertices each.
    ASSERT_EQ(vertices.size(), 12u);
    const float halfSizes[3] = {1.0f, 0.75f, 0.5f};
    const float depths[3] = {0.0f, 0.01f, 0.02f};
    for (int q = 0; q < 3; ++q)
        for (int k = 0; k < 4; ++k)
        {
            const PVector3 p = vertices[static_cast<size_t>(4 * q + k)].position;
            // A corner lies half-size × √2 from the centre. The size 1 shrinks by 0.25 per quad to
            // 0.75 and 0.5, and each quad sits 0.01 deeper than the one before.
            EXPECT_NEAR(std::hypot(p.x, p.y), halfSizes[q] * std::sqrt(2.0f), 1e-5f) << q << " " << k;
            EXPECT_FLOAT_EQ(p.z, depths[q]);
        }
    EXPECT_EQ(boom->GetIndices(),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
}

// What a shot of each class carries from its weapon line, as text.
std::string Parameters(const CPShot& shot)
{
    // Fields every shot has come first, then what each class adds, so one string comparison checks
    // a whole clone.
    std::string text = shot.GetClassName() + " " + shot.GetWeaponName() + " " + shot.GetName() +
                       (shot.IsStatic() ? " static" : " moving") + " sound " + shot.GetSoundName() +
                       " mesh " + std::to_string(shot.GetVertexCount()) + "/" +
                       std::to_string(shot.GetIndexCount()) + " children " +
                       std::to_string(shot.GetChildren().size());
    if (const auto* bullet = dynamic_cast<const CPBullet*>(&shot))
        text += " flight " + std::to_string(bullet->GetSpeed()) + " " + std::to_string(bullet->GetDamage()) +
                " " + bullet->GetExplosionName() + (bullet->HitsPlayer() ? " player" : " enemy");
    if (const auto* rocket = dynamic_cast<const CPRocket*>(&shot))
        text += " trail " + rocket->GetTrailName() + " " + std::to_string(rocket->GetTrailSize()) + " " +
                std::to_string(rocket->GetTrailLifetime());
    if (const auto* sprite = dynamic_cast<const CPSpriteExplosion*>(&shot))
    {
        text += " frames " + std::to_string(sprite->GetFrameCount()) + " " +
                std::to_string(sprite->GetFrameRate()) + " quads " + std::to_string(sprite->GetQuadCount()) +
                " colour " + std::to_string(sprite->GetBaseColor().g) + " light " +
                std::to_string(sprite->GetLight().range);
        for (const CPSpriteExplosion::PFrame& frame : sprite->GetFrames())
            text += " " + std::to_string(frame.uMax) + "," + std::to_string(frame.vMax);
    }
    if (const auto* gibs = dynamic_cast<const CPGibExplosion*>(&shot))
        text += " pieces " + std::to_string(gibs->GetPieces().size());
    return text;
}

// A clone is a new object of the template's class that carries every parameter of the weapon line, its own
// copy of the model and the template's launch sound.
TEST_F(WeaponsTest, EveryClassClonesItsTemplate)
{
    WriteBoxGeometry("debris.geo", "debris", 0.0f);
    WriteDiskFile("Data/Meshes/debris.rdf", "geometry = debris.geo\n[debris]\n");
    // A g_explosion line starts with its comma-separated piece models, followed by the sprite
    // fields.
    weapons->LoadText(std::string(kWeapons) +
                      "gibs g_explosion debris,debris;boom.tga;4;2;16;1;3;0.25;0.01;1,0.5,0.25;none\n");
    for (const char* name : {"bolt", "ebolt", "boom", "trail", "seek", "gibs"})
    {
        SCOPED_TRACE(name);
        const CPShot* shotTemplate = weapons->FindPool(name)->front().Get();
        const RefPtr<CPShot> clone = weapons->FindPool(name)->front()->Clone();
        // A clone is a separate object from its template.
        EXPECT_NE(clone.Get(), shotTemplate);
        EXPECT_EQ(Parameters(*clone), Parameters(*shotTemplate));
        EXPECT_EQ(clone->GetSound(), shotTemplate->GetSound());
        for (size_t i = 0; i < clone->GetChildren().size(); ++i)
        {
            EXPECT_NE(clone->GetChildren()[i], shotTemplate->GetChildren()[i]) << "copies of the pieces";
            // Each copied piece is parented to the clone, not the template.
            EXPECT_EQ(clone->GetChildren()[i]->GetParent(), clone.Get());
        }
    }
}

TEST_F(WeaponsTest, GibExplosionThrowsItsPiecesAndAnEmptyFieldMakesNone)
{
    WriteBoxGeometry("debris.geo", "debris", 0.0f);
    WriteDiskFile("Data/Meshes/debris.rdf", "geometry = debris.geo\n[debris]\n");
    // gibs names a model that doesn't load, and bare has an empty pieces field.
    weapons->LoadText("gibs g_explosion debris,nothing,debris;boom.tga;4;2;16;1;3;0.25;0.01;1,1,1;none\n"
                      "bare g_explosion ;boom.tga;4;2;16;1;3;0.25;0.01;1,1,1;none\n");
    const auto* bare = dynamic_cast<const CPGibExplosion*>(weapons->FindPool("bare")->front().Get());
    EXPECT_TRUE(bare->GetPieces().empty());
    EXPECT_EQ(bare->GetFrameCount(), 8) << "its sprite fields start at field 1";
    EXPECT_EQ(bare->GetQuadCount(), 3);

    weapons->Fire("gibs", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    auto* gibs = dynamic_cast<CPGibExplosion*>(InFlight(0));
    ASSERT_EQ(gibs->GetPieces().size(), 2u) << "a name that doesn't load is skipped";
    ASSERT_EQ(gibs->GetChildren().size(), 2u);
    // Four steps of 0.05 s make 0.2 s of flight.
    for (int frame = 0; frame < 4; ++frame)
        Step(0.05f);
    for (size_t i = 0; i < 2; ++i)
    {
        const CPGibExplosion::PPiece& piece = gibs->GetPieces()[i];
        const float speed = Length(piece.velocity);
        EXPECT_GE(speed, 2.5f);
        EXPECT_LE(speed, 5.5f);
        // Pieces start at the centre and move in straight lines, so each has travelled speed ×
        // 0.2.
        EXPECT_NEAR(Length(piece.position), speed * 0.2f, 1e-4f);
        const PVector3 expected = Vec3TransformCoord(piece.position, gibs->GetWorldMatrix());
        // Each child is drawn where its piece's local position lands under the explosion's world
        // matrix.
        EXPECT_NEAR(Length(WorldPosition(*gibs->GetChildren()[i]) - expected), 0.0f, 1e-4f);
    }
    // Smoke every frame past 0.04 s: two pieces, four frames.
    EXPECT_EQ(particles->CountParticles(), 8u);
}

TEST_F(WeaponsTest, BadExplosionNumbersAreBounded)
{
    const char* nan = "nan";
    const struct
    {
        const char* columns;
        const char* rows;
        const char* rate;
        const char* quads;
        int32_t frames;
        int32_t quadCount;
    } cases[] = {
        {"4", "2", "16", "3", 8, 3},
        {"0", "2", "16", "3", 0, 3},
        {"-2", "-3", "16", "3", 0, 3},       // a positive product of two negative sizes
        {"65536", "65536", "16", "3", 0, 3}, // beyond int32
        {"64", "65", "16", "3", 0, 3},       // 4160 frames: more than the bound
        {"64", "64", "16", "3", 4096, 3},
        {"x", "2", "16", "3", 0, 3},
        {"4", "2", nan, "3", 0, 3},
        {"4", "2", "inf", "3", 0, 3},
        {"4", "2", "0", "3", 0, 3}, // frame 0 for ever
        {"4", "2", "16", "2000000000", 8, CPSpriteExplosion::kMaxQuads},
        {"4", "2", "16", "-5", 8, 0},
        {"4", "2", "16", "99999999999999", 8, CPSpriteExplosion::kMaxQuads},
    };
    for (const auto& c : cases)
    {
        RefPtr<CPSpriteExplosion> explosion = MakeRef<CPSpriteExplosion>("bad");
        // The fields follow the s_explosion order: texture, columns, rows, rate, half-size, quads,
        // shrink, depth, colour, sound.
        explosion->Init({"boom.tga", c.columns, c.rows, c.rate, "1", c.quads, "0", "0", "1,1,1", "none"});
        EXPECT_EQ(explosion->GetFrameCount(), c.frames) << c.columns << "x" << c.rows << " " << c.rate;
        EXPECT_EQ(explosion->GetFrames().size(), static_cast<size_t>(c.frames));
        EXPECT_EQ(explosion->GetQuadCount(), c.quadCount) << c.quads;
        EXPECT_EQ(explosion->GetVertexCount(), 4 * c.quadCount);
        explosion->Launch({}, {0.0f, -1.0f, 0.0f});
        g_deltaTime = 0.1f;
        EXPECT_EQ(explosion->Update(), c.frames > 0) << "an explosion without frames ends at once";
    }
    RefPtr<CPBullet> bullet = MakeRef<CPBullet>("bad");
    // Fields: model, side, speed, damage; the speed text is nan.
    bullet->Init({"", "enemy", "nan", "inf"});
    EXPECT_FLOAT_EQ(bullet->GetSpeed(), 0.0f) << "a speed that is no number would never end";
}

// A sound that counts its starts.
class CPCountingSound : public CPLaunchSound
{
public:
    using CPLaunchSound::CPLaunchSound;
    void Play() override { ++plays; }
    void SetPosition(PVector3 position) override { last = position; }
    // Static, so every sound the factory makes adds to the same counts.
    static inline int plays = 0;
    static inline PVector3 last;
};

TEST_F(WeaponsTest, LaunchSoundRestartsAtMostEveryTenFramesForAllShotsOfAWeapon)
{
    CPCountingSound::plays = 0;
    // The factory makes a counting sound when a positioned one is asked for, and none otherwise.
    SetLaunchSoundFactory([](const std::string& name, bool positioned) -> RefPtr<CPLaunchSound>
                          { return positioned ? MakeRef<CPCountingSound>(name) : nullptr; });
    weapons->LoadText("zap simple bolt;enemy;10;1;;zap\nquiet simple bolt;enemy;10;1;;none\n");
    // The frame counter is saved and restored so the loop's values don't carry into later tests.
    const int32_t savedFrame = g_frameCounter;
    for (int32_t frame = 0; frame < 25; ++frame)
    {
        g_frameCounter = frame;
        weapons->Fire("zap", {0.0f, static_cast<float>(frame) * 0.1f, 0.0f}, {0.0f, -1.0f, 0.0f});
        weapons->Fire("quiet", {}, {0.0f, -1.0f, 0.0f});
    }
    g_frameCounter = savedFrame;
    EXPECT_EQ(CPCountingSound::plays, 3) << "frames 0, 10 and 20";
    // The last launch was at frame 24, where y is 24 × 0.1 = 2.4.
    EXPECT_FLOAT_EQ(CPCountingSound::last.y, 2.4f) << "placed at every launch";
    EXPECT_EQ(InFlight(0)->GetSound(), InFlight(2)->GetSound())
        << "one sound for the template and its clones";
}
// Speed of a bullet, or -1 for any other shot.
float SpeedOf(const CPShot* shot)
{
    const auto* bullet = dynamic_cast<const CPBullet*>(shot);
    return bullet ? bullet->GetSpeed() : -1.0f;
}

// A modder tunes a weapon while the game runs: the next shots fly as the file says, the one in flight ends
// as it was fired and is not fired again.
TEST_F(WeaponsTest, AChangedWeaponsFileIsUsedByTheNextShots)
{
    level.reset(); // nothing to hit and no playing area
    WriteDiskFile("Data/weapons.dat", "bolt simple bolt;enemy;10;1;;none\n");
    // Start reads Data/weapons.dat.
    ASSERT_TRUE(weapons->Start());
    weapons->Fire("bolt", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    WriteDiskFile("Data/weapons.dat", "bolt simple bolt;enemy;25;1;;none\nnew simple bolt;enemy;5;1;;none\n");
    // The path still matches with backslashes and different letter case.
    const PReloadResult result = weapons->ReloadFile("data\\WEAPONS.dat");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    // The new file defines bolt and new.
    EXPECT_EQ(weapons->CountWeapons(), 2u);
    EXPECT_FLOAT_EQ(SpeedOf(weapons->FindPool("bolt")->front().Get()), 25.0f);
    weapons->Fire("bolt", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    ASSERT_EQ(weapons->GetInFlight().size(), 2u);
    // The shot already in flight keeps speed 10.
    EXPECT_FLOAT_EQ(SpeedOf(InFlight(0)), 10.0f);
    EXPECT_FLOAT_EQ(SpeedOf(InFlight(1)), 25.0f);
    for (int frame = 0; frame < 6; ++frame)
        Step(1.0f);
    ASSERT_TRUE(weapons->GetInFlight().empty());
    const auto* pool = weapons->FindPool("bolt");
    ASSERT_EQ(pool->size(), 2u) << "the template and the new shot; the old shot is gone";
    // The returned shot is the one fired at speed 25.
    EXPECT_FLOAT_EQ(SpeedOf((*pool)[1].Get()), 25.0f);
}

TEST_F(WeaponsTest, AWeaponsFileThatNoLongerLoadsKeepsTheOldTable)
{
    struct PCase
    {
        const char* what;
        const char* text; // null: the file is deleted
        const char* error;
    };
    // Each case rewrites or deletes the file and expects the reload to be used but rejected with
    // this message.
    const PCase cases[] = {
        {"empty", "", "Data\\weapons.dat: no weapon is defined in the file"},
        {"comments only", "// bolt simple bolt;enemy;25\n",
         "Data\\weapons.dat: no weapon is defined in the file"},
        {"cut in a class name", "bolt simple bolt;enemy;25;1;;none\nboom s_expl",
         "Data\\weapons.dat, line 2: weapon boom has the unknown class \"s_expl\""},
        {"deleted", nullptr, "Data\\weapons.dat: the file can't be read"},
    };
    WriteDiskFile("Data/weapons.dat",
                  "bolt simple bolt;enemy;10;1;;none\nboom simple bolt;enemy;1;1;;none\n");
    ASSERT_TRUE(weapons->Start());
    const CPShot* bolt = weapons->FindPool("bolt")->front().Get();
    for (const PCase& c : cases)
    {
        if (c.text)
            WriteDiskFile("Data/weapons.dat", c.text);
        else
            std::filesystem::remove("Data/weapons.dat");
        const PReloadResult result = weapons->ReloadFile("Data\\weapons.dat");
        EXPECT_TRUE(result.used) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(weapons->CountWeapons(), 2u) << c.what;
        // The same template object remains, so the table was not rebuilt.
        EXPECT_EQ(weapons->FindPool("bolt")->front().Get(), bolt) << c.what;
    }
}

TEST_F(WeaponsTest, OnlyTheWeaponsFileOfARunningSystemIsUsed)
{
    WriteDiskFile("Data/weapons.dat", "bolt simple bolt;enemy;10;1;;none\n");
    EXPECT_FALSE(weapons->ReloadFile("Data\\weapons.dat").used) << "not started: the file was never read";
    ASSERT_TRUE(weapons->Start());
    // Other files and lookalike names don't count as the weapons file.
    for (const char* path :
         {"Data\\particles.dat", "weapons.dat", "Data\\weapons.dat.bak", "Data\\Meshes\\bolt.rdf"})
        EXPECT_FALSE(weapons->ReloadFile(path).used) << path;
}
} // namespace
