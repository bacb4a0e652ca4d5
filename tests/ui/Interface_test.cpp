// Interfaces from layout text: the element table's order, the batch, the cursor, pointer focus, buttons and
// their "button" command, the script operations and the in-game display.

#include "tests/script/ScriptTestSupport.h"

#include "core/GameSettings.h"
#include "ui/FontManager.h"
#include "ui/Interface.h"
#include "ui/InterfaceScriptFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A 256 x 256 texture; "ok" and "cancel" are buttons, "panel" a window under both (drawn first, but last in
// table order: buckets 66 cancel, 83 ok, 182 panel), and a cursor.
constexpr const char* kMenu = "menu\n"
                              "menu.tga,256,256\n"
                              "light,on,0,0,1,0.5,0.25,1\n"
                              "window\n"
                              "panel 0,0,400,300,0,0,64,64\n"
                              "button\n"
                              "ok 100,100,50,20,0,64,50,20\n"
                              "ok 100,100,50,20,0,84,50,20\n"
                              "ok 100,100,50,20,0,104,50,20\n"
                              "button\n"
                              "cancel 200,100,50,20,64,64,50,20\n"
                              "cancel 200,100,50,20,64,84,50,20\n"
                              "cancel 200,100,50,20,64,104,50,20\n"
                              "window\n"
                              "cursor 0,0,16,16,128,0,16,16\n";

class InterfaceTest : public CPScriptTest
{
protected:
    RefPtr<CPInterface> Load(const std::string& text, bool activate = true)
    {
        RefPtr<CPInterface> interface = MakeRef<CPInterface>();
        interface->LoadLayoutText(text);
        if (activate)
            interface->Activate(22);
        return interface;
    }

    // The names of the elements in table order.
    static std::vector<std::string> TableOrder(const CPInterface& interface)
    {
        std::vector<std::string> names;
        interface.ForEachInTableOrder([&](const CPWindow& element) { names.push_back(element.GetName()); });
        return names;
    }

    static int32_t State(const CPInterface& interface, const char* name)
    {
        return static_cast<const CPButton*>(interface.FindElement(name))->GetState();
    }

    // The commands queued on `script`, as "name:param,param".
    static std::vector<std::string> TakeCommands(CPLuaScript& script)
    {
        std::vector<std::string> out;
        while (script.TakeNextCommand())
        {
            const PScriptCommand* command = script.GetCurrentCommand();
            std::string line = command->name + ":";
            for (size_t i = 0; i < command->params.size(); ++i)
                line += (i ? "," : "") + command->params[i];
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(InterfaceTest, HashBucketsGiveTheTableOrder)
{
    // "b" (98) and "c" (99) hash to 98 and 99; "ba" = 5 * 98 + 97 = 587 = 3 * 193 + 8 lands in bucket 8.
    EXPECT_EQ(CPInterface::HashName("b"), 98u);
    EXPECT_EQ(CPInterface::HashName("ba"), 8u);
    // Bytes are signed: 0xC0 counts as -64, so h = -64 mod 2^32, taken modulo 193.
    EXPECT_EQ(CPInterface::HashName("\xC0"), static_cast<uint32_t>(-64) % 193u);

    // "a" (97) and "\x02\x57" (5 * 2 + 87 = 97) share bucket 97; the later one goes first.
    RefPtr<CPInterface> interface = Load("none\ntex.tga,64,64\nlight,off\n"
                                         "window\nc 0,0,1,1\nwindow\nba 0,0,1,1\nwindow\na 0,0,1,1\n"
                                         "window\n\x02\x57 0,0,1,1\nwindow\nb 0,0,1,1\n");
    EXPECT_EQ(TableOrder(*interface), (std::vector<std::string>{"ba", "\x02\x57", "a", "b", "c"}));
    EXPECT_EQ(interface->GetVertices().size(), 20u);
    EXPECT_EQ(interface->GetIndices()[6], 4); // the second quad's indices are offset by 4
}

TEST_F(InterfaceTest, WindowQuadAndLight)
{
    RefPtr<CPInterface> interface = Load(kMenu);
    const PVertex* quad = interface->FindElement("panel")->GetVertices();
    EXPECT_FLOAT_EQ(quad[0].position.x, 0.5f);
    EXPECT_FLOAT_EQ(quad[2].position.x, 400.5f);
    EXPECT_FLOAT_EQ(quad[2].position.y, 300.5f);
    EXPECT_FLOAT_EQ(quad[2].tex0.x, 0.25f);
    EXPECT_FLOAT_EQ(quad[2].tex0.y, 0.25f);
    EXPECT_TRUE(interface->IsLightEnabled());
    EXPECT_FLOAT_EQ(interface->GetLight().diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(interface->GetLight().direction.z, 1.0f);
    EXPECT_FLOAT_EQ(interface->GetLight().range, 10000.0f);
    // The cursor is an object of its own, not an element.
    EXPECT_EQ(interface->FindElement("cursor"), nullptr);
    ASSERT_NE(interface->GetCursor(), nullptr);
    EXPECT_EQ(interface->GetCursor()->GetVertices().size(), 4u);
    EXPECT_EQ(interface->GetVertices().size(), 12u); // back, ok, cancel
}

TEST_F(InterfaceTest, DuplicateNamesKeepTheFirstPlaceAndBothStayListed)
{
    RefPtr<CPInterface> interface =
        Load("none\ntex.tga,64,64\nlight\nwindow\nb 0,0,1,1\nwindow\nc 0,0,1,1\nwindow\nb 5,5,1,1\n");
    EXPECT_EQ(TableOrder(*interface), (std::vector<std::string>{"b", "c"}));
    EXPECT_FLOAT_EQ(interface->FindElement("b")->GetVertices()[0].position.x, 5.5f);
    EXPECT_EQ(interface->GetElementList().size(), 3u);
}

TEST_F(InterfaceTest, ButtonImagesFollowThePointerAndReleaseSendsButton)
{
    new CPScriptManager(); // deleted by the fixture
    RefPtr<CPLuaScript> script = RunScript("menu", "while true do Update() end\n");
    RefPtr<CPInterface> interface = Load(kMenu, false);
    interface->SetScript(script.Get());
    interface->Activate(22);
    TakeCommands(*script); // add_object

    interface->PointerMove(110, 105);
    EXPECT_EQ(State(*interface, "ok"), CPButton::kHighlighted);
    // The batch shows the highlighted image's texels.
    EXPECT_EQ(interface->FindElement("ok")->GetVertices()[0].tex0.y, 84.0f / 256.0f);
    interface->PointerPress(1, 110, 105); // right button: nothing
    interface->PointerRelease(1, 110, 105);
    EXPECT_EQ(State(*interface, "ok"), CPButton::kHighlighted);
    interface->PointerPress(0, 110, 105);
    EXPECT_EQ(State(*interface, "ok"), CPButton::kPressed);
    interface->PointerRelease(0, 110, 105);
    EXPECT_EQ(State(*interface, "ok"), CPButton::kHighlighted);
    EXPECT_EQ(TakeCommands(*script), std::vector<std::string>{"button:ok"});

    // Pressed, released off the button (the focus stays while the pointer stays over it): nothing sent.
    interface->PointerPress(0, 110, 105);
    interface->PointerRelease(0, 300, 300);
    EXPECT_EQ(State(*interface, "ok"), CPButton::kNormal);
    EXPECT_TRUE(TakeCommands(*script).empty());

    // Moving off gives the focus to the window beneath and the button its normal image.
    interface->PointerMove(210, 105);
    EXPECT_EQ(State(*interface, "ok"), CPButton::kNormal);
    EXPECT_EQ(State(*interface, "cancel"), CPButton::kHighlighted);
    interface->Deactivate();
}

TEST_F(InterfaceTest, FocusFollowsTableOrderNotDrawingOnTop)
{
    // "ba" (bucket 8) comes before "b" (bucket 98) although it is drawn first, beneath.
    RefPtr<CPInterface> interface = Load("none\ntex.tga,64,64\nlight\nwindow\ncursor 0,0,1,1\n"
                                         "window\nb 0,0,100,100\nwindow\nba 0,0,100,100\n");
    interface->PointerMove(50, 50);
    ASSERT_NE(interface->GetFocus(), nullptr);
    EXPECT_EQ(interface->GetFocus()->GetName(), "ba");
    EXPECT_FLOAT_EQ(interface->GetCursor()->GetWorldMatrix().m[3][0], 50.0f);
}

TEST_F(InterfaceTest, WithoutCursorOrActivationNothingTakesTheFocus)
{
    const std::string noCursor = "none\ntex.tga,64,64\nlight\nbutton\nok 0,0,9,9\nok 0,0,9,9\nok 0,0,9,9\n";
    RefPtr<CPInterface> interface = Load(noCursor);
    interface->PointerMove(5, 5);
    EXPECT_EQ(interface->GetFocus(), nullptr);
    RefPtr<CPInterface> inactive = Load(kMenu, false);
    inactive->PointerMove(110, 105);
    EXPECT_EQ(inactive->GetFocus(), nullptr);
}

TEST_F(InterfaceTest, LockUnlockAndVisibility)
{
    RefPtr<CPInterface> interface = Load(kMenu);
    interface->PointerMove(110, 105);
    interface->LockElement("ok");
    // The focused button took the highlighted image and lost the focus; it no longer takes it.
    EXPECT_EQ(State(*interface, "ok"), CPButton::kHighlighted);
    EXPECT_EQ(interface->GetFocus(), nullptr);
    interface->PointerMove(111, 105);
    EXPECT_NE(interface->GetFocus(), nullptr);
    EXPECT_EQ(interface->GetFocus()->GetName(), "panel");
    interface->UnlockElement("ok");
    EXPECT_EQ(State(*interface, "ok"), CPButton::kNormal);
    // The panel holds the focus while the pointer stays over it: off everything first, then onto ok.
    interface->PointerMove(300, 250);
    EXPECT_EQ(interface->GetFocus()->GetName(), "panel");
    interface->PointerMove(110, 105);
    EXPECT_EQ(interface->GetFocus()->GetName(), "panel");
    interface->PointerMove(500, 500);
    interface->PointerMove(110, 105);
    EXPECT_EQ(interface->GetFocus()->GetName(), "ok");

    interface->SetWindowVisible("panel", false);
    EXPECT_EQ(interface->GetVertices().size(), 8u);
    interface->SetWindowVisible("panel", true);
    EXPECT_EQ(interface->GetVertices().size(), 12u);
}

TEST_F(InterfaceTest, VisibilityReachesBothElementAndTextOfOneName)
{
    CPFontManager fonts;
    RefPtr<CPInterface> interface =
        Load("none\ntex.tga,64,64\nlight\nwindow\nscore 0,0,9,9\ntext\nscore nofont,10,20,000000\n");
    ASSERT_NE(interface->FindText("score"), nullptr);
    EXPECT_FLOAT_EQ(interface->FindText("score")->x, 10.5f);
    interface->SetWindowVisible("score", false);
    EXPECT_FALSE(interface->FindElement("score")->IsVisible());
    EXPECT_FALSE(interface->FindText("score")->object->IsVisible());
}

TEST_F(InterfaceTest, LayoutPathFollowsTheScreenWidth)
{
    const int32_t width = g_screenWidth;
    g_screenWidth = 1024;
    EXPECT_EQ(CPInterface::LayoutPath("menu"), "Data\\Interface\\menu1024.int");
    WriteDiskFile("Data/Interface/menu800.int", kMenu);
    RefPtr<CPInterface> interface = MakeRef<CPInterface>();
    interface->LoadLayout("menu"); // no fall-back to 800
    EXPECT_TRUE(interface->GetElementList().empty());
    EXPECT_EQ(interface->GetMaterial(), nullptr);
    g_screenWidth = 800;
    interface = MakeRef<CPInterface>();
    interface->LoadLayout("menu");
    EXPECT_EQ(interface->GetElementList().size(), 3u);
    // A second interface of the name, while the first lives, shares the layout read once.
    std::filesystem::remove("Data/Interface/menu800.int");
    RefPtr<CPInterface> second = MakeRef<CPInterface>();
    second->LoadLayout("menu");
    EXPECT_EQ(second->GetElementList().size(), 3u);
    g_screenWidth = width;
}

TEST_F(InterfaceTest, GameDisplayShowsSlotsAndScore)
{
    std::string layout = "none\ntex.tga,64,64\nlight\n";
    for (const char* kind : {"lifes", "weapon", "armor"})
        for (int i = 1; i <= 5; ++i)
            for (const char* fill : {"_f", "_e"})
                layout += "window\n" + std::string(kind) + fill + std::to_string(i) + " 0,0,1,1\n";
    layout += "text\nscore digits,500,10,000000\n";
    // A font whose glyphs are told apart by their advance: '-' 1, '0' 2, '5' 3 (each plus 2).
    CPFontManager fonts;
    RefPtr<SPFont> digits = MakeRef<SPFont>();
    ASSERT_EQ(ParseFontDescription("width\t64\nheight\t64\nx\t8\ny\t8\n-\t1\n0\t2\n5\t3\n", *digits),
              PFontParse::kOk);
    fonts.AddFont("digits", digits);
    RefPtr<CPInterface> interface = Load(layout);
    const auto scoreText = [&]
    {
        std::string text;
        const std::vector<PVertex>& v = interface->FindText("score")->object->GetVertices();
        for (size_t q = 0; q + 3 < v.size(); q += 4)
            text += "?-05"[static_cast<int>(v[q + 1].position.x - v[q].position.x) - 2];
        return text;
    };
    const auto shown = [&](const char* kind, const char* fill)
    {
        std::string marks;
        for (int i = 1; i <= 5; ++i)
            marks +=
                interface->FindElement(std::string(kind) + fill + std::to_string(i))->IsVisible() ? '1' : '0';
        return marks;
    };
    UpdateGameDisplay(*interface, {2, 0, 2.5f, -5});
    EXPECT_EQ(shown("armor", "_f"), "11100");
    EXPECT_EQ(shown("armor", "_e"), "00011");
    EXPECT_EQ(shown("weapon", "_f"), "10000");
    EXPECT_EQ(shown("lifes", "_f"), "11011"); // slots 4 and 5 are no life slots and stay as they were
    EXPECT_EQ(shown("lifes", "_e"), "00111");
    EXPECT_EQ(scoreText(), "-00005");
    UpdateGameDisplay(*interface, {0, 4, 0.0f, 0});
    EXPECT_EQ(shown("weapon", "_f"), "11111");
    EXPECT_EQ(shown("armor", "_f"), "00000");
    EXPECT_EQ(scoreText(), "000000");
}

TEST_F(InterfaceTest, BadLayoutsDegrade)
{
    const char* cases[] = {
        "",
        "menu",
        "menu\ntex.tga,0,0\nlight,on\nwindow\nw nan,x,1e40,-5,,,,\n",
        "menu\ntex.tga\nlight\nbutton\nok 1,1,1,1\n", // a button cut short
        "menu\ntex.tga,64,64\nlight\nwindow\n",       // a window without its line
        "menu\ntex.tga,64,64\nlight\ntext\n",
        "menu\ntex.tga,64,64\nlight\nsomething\nwindow\nw\n",
    };
    for (const char* text : cases)
    {
        RefPtr<CPInterface> interface = Load(text);
        interface->PointerMove(1, 1);
        interface->PointerPress(0, 1, 1);
        interface->PointerRelease(0, 1, 1);
        EXPECT_EQ(interface->GetVertices().size(), 4 * (interface->GetIndices().size() / 6)) << text;
    }
    // More elements than buckets: every one is kept and drawn.
    std::string many = "menu\ntex.tga,64,64\nlight\n";
    for (int i = 0; i < 250; ++i)
        many += "window\nw" + std::to_string(i) + " 0,0,1,1\n";
    EXPECT_EQ(Load(many)->GetVertices().size(), 1000u);
}
} // namespace

namespace
{
TEST_F(InterfaceTest, ScriptFunctionsTakeOnlyInterfaces)
{
    // A reference that is no interface (the script itself), a number that is no object and nil do nothing;
    // an interface without its layout file works as an empty one.
    RefPtr<CPLuaScript> script = RunScript("calls", R"lua(
        local ui = CreateInterface("nolayout")
        for _, target in ipairs({globalObject, StringToPointer("12345"), 0}) do
            LockButton(target, "a") UnlockButton(target, "a") SetWindowVisible(target, "a", false)
            UpdateGameInterface(target) UpdateInterface(target) SetText(target, "a", "b")
            ActivateInterface(target) DeactivateInterface(target)
        end
        ActivateInterface(ui)
        LockButton(ui, "a") SetWindowVisible(ui, "a", true) SetText(ui, "a", "b") UpdateGameInterface(ui)
        UpdateInterface(ui)
        DeactivateInterface(ui)
        Release(ui)
        result = "done"
        while true do Update() end
    )lua");
    Pass(2);
    EXPECT_EQ(Global(script.Get(), "result"), "done");
    EXPECT_EQ(Errors(), "File - data\\interface\\nolayout640.int not found\n"); // no script error
    EXPECT_TRUE(GetInterfaces().empty());
}
// A changed layout rebuilds the live interfaces made from it in place: the new positions, elements and texts
// show, and what was set on elements and texts whose names remain is kept.
TEST_F(InterfaceTest, AChangedLayoutRebuildsItsInterfacesKeepingWhatWasSet)
{
    CPFontManager fonts;
    RefPtr<SPFont> font = MakeRef<SPFont>();
    font->advance[uint8_t{'4'}] = font->advance[uint8_t{'2'}] = 10.0f;
    fonts.AddFont("f", font);
    const int32_t width = g_screenWidth;
    g_screenWidth = 640;
    const std::string layout = std::string(kMenu) + "text\nscore f,10,20,0\ntext\ntitle f,10,40,0\n";
    WriteDiskFile("Data/Interface/menu640.int", layout);
    RefPtr<CPInterface> interface = MakeRef<CPInterface>();
    interface->LoadLayout("menu");
    interface->Activate(22);
    RefPtr<CPRenderObject> extra = MakeRef<CPRenderObject>("extra");
    interface->AddChild(extra);
    interface->PointerMove(5, 5);
    interface->SetWindowVisible("panel", false);
    interface->LockElement("ok");
    interface->SetText("score", "42");
    interface->SetElementVisible("title", false);

    // "ok" moves, "cancel" goes, "help" comes; the texts move.
    WriteDiskFile("Data/Interface/menu640.int", "menu\n"
                                                "menu.tga,256,256\n"
                                                "light,off\n"
                                                "window\n"
                                                "panel 0,0,400,300,0,0,64,64\n"
                                                "button\n"
                                                "ok 300,100,50,20,0,64,50,20\n"
                                                "ok 300,100,50,20,0,84,50,20\n"
                                                "ok 300,100,50,20,0,104,50,20\n"
                                                "window\n"
                                                "help 10,10,20,20,0,0,8,8\n"
                                                "window\n"
                                                "cursor 0,0,16,16,128,0,16,16\n"
                                                "text\n"
                                                "score f,110,120,0\n"
                                                "text\n"
                                                "title f,10,140,00\n");
    const PReloadResult result = CPInterface::ReloadFile("data\\interface\\MENU640.int");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(interface->IsActive());
    EXPECT_FALSE(interface->IsLightEnabled());
    ASSERT_NE(interface->FindElement("ok"), nullptr);
    EXPECT_FLOAT_EQ(interface->FindElement("ok")->GetVertices()[0].position.x, 300.5f);
    EXPECT_FALSE(interface->FindElement("ok")->IsEnabled());
    EXPECT_FALSE(interface->FindElement("panel")->IsVisible());
    EXPECT_EQ(interface->FindElement("cancel"), nullptr);
    ASSERT_NE(interface->FindElement("help"), nullptr);
    EXPECT_TRUE(interface->FindElement("help")->IsVisible());
    EXPECT_EQ(interface->GetVertices().size(), 8u) << "ok and help; panel hidden";
    ASSERT_NE(interface->GetCursor(), nullptr);
    EXPECT_FLOAT_EQ(interface->GetCursor()->GetParentMatrix().m[3][0], 5.0f);

    // The script's text at the new place, the layout's new text where the script set none.
    const PInterfaceText* score = interface->FindText("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->text, "42");
    ASSERT_EQ(score->object->GetVertices().size(), 8u);
    EXPECT_FLOAT_EQ(score->object->GetVertices()[0].position.x, 110.5f);
    const PInterfaceText* title = interface->FindText("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "00");
    EXPECT_FALSE(title->object->IsVisible());
    // The children the layout did not make stay; the old texts and cursor are gone.
    const std::vector<RefPtr<CPRenderObject>>& children = interface->GetChildren();
    EXPECT_EQ(children.size(), 4u);
    EXPECT_NE(std::find(children.begin(), children.end(), extra), children.end());

    // A font read again shows in the texts at once.
    font->advance[uint8_t{'4'}] = 30.0f;
    RebuildInterfaceTexts();
    EXPECT_FLOAT_EQ(score->object->GetVertices()[4].position.x, 140.5f);
    g_screenWidth = width;
}

// Each way a layout can fail to load again leaves every interface as it was and names the file.
TEST_F(InterfaceTest, ALayoutThatNoLongerLoadsKeepsTheInterfaces)
{
    const int32_t width = g_screenWidth;
    g_screenWidth = 640;
    const std::string menu = kMenu;
    struct PCase
    {
        const char* what;
        std::string file;
        bool remove;
        const char* says;
    };
    const PCase cases[] = {
        {"empty", "", false, "line 1: the header has 0 of its 3 lines"},
        {"cut in the header", "menu\nmenu.tga,256,256\n", false, "line 3: the header has 2 of its 3 lines"},
        {"cut in a button", menu.substr(0, menu.find("ok 100,100,50,20,0,84")), false,
         "line 6: the button has 1 of its 3 element lines"},
        {"not a layout", std::string("menu\nmenu.tga\n\0\0\x01\x02 light\n", 24), false, "byte 14 is 0: not a layout text"},
        {"missing", "", true, "the file can't be read"},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteDiskFile("Data/Interface/menu640.int", menu);
        RefPtr<CPInterface> interface = MakeRef<CPInterface>();
        interface->LoadLayout("menu");
        ASSERT_EQ(interface->GetElementList().size(), 3u);
        if (c.remove)
            std::filesystem::remove("Data/Interface/menu640.int");
        else
            WriteDiskFile("Data/Interface/menu640.int", c.file);
        const PReloadResult result = CPInterface::ReloadFile("Data\\Interface\\menu640.int");
        EXPECT_TRUE(result.used);
        EXPECT_EQ(result.error.rfind(std::string("Data\\Interface\\menu640.int: ") + c.says, 0), 0u)
            << result.error;
        EXPECT_EQ(interface->GetElementList().size(), 3u);
        EXPECT_EQ(interface->GetVertices().size(), 12u);
        EXPECT_EQ(CPInterface::ReloadFile("Data\\Interface\\other640.int").used, false);
        interface = nullptr;
        CollectDeletedObjects();
    }
    g_screenWidth = width;
}

// A layout that was missing when its interface was made is read when it appears.
TEST_F(InterfaceTest, AMissingLayoutThatAppearsIsBuilt)
{
    const int32_t width = g_screenWidth;
    g_screenWidth = 640;
    RefPtr<CPInterface> interface = MakeRef<CPInterface>();
    interface->LoadLayout("late");
    ASSERT_TRUE(interface->GetElementList().empty());
    WriteDiskFile("Data/Interface/late640.int", kMenu);
    const PReloadResult result = CPInterface::ReloadFile("Data\\Interface\\late640.int");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(interface->GetElementList().size(), 3u);
    EXPECT_NE(interface->GetCursor(), nullptr);
    g_screenWidth = width;
}
} // namespace
