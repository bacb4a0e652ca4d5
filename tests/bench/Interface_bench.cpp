// Rebuilding an interface's batch of 150 elements and building a 200-character text, once warm: the time per
// rebuild and the heap allocations per rebuild, which must be none.

#include "core/RefObject.h"
#include "scene/RenderObject.h"
#include "ui/FontManager.h"
#include "ui/Interface.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>

// Every allocation of the bench binary is counted by its replaced operator new (Render_bench.cpp).
extern std::atomic<uint64_t> g_allocations;

namespace
{
// Builds a header, then 150 elements that alternate: odd i gives a window with one rectangle line,
// even i a button with three. Element i sits at (4i, 3i) with size 40 by 20; for i = 2 that is
// "8,6,40,20,0,0,40,20".
std::string Layout150()
{
    std::string layout = "none\nui.tga,256,256\nlight,off\nwindow\ncursor 0,0,8,8,0,0,8,8\n";
    for (int i = 0; i < 150; ++i)
    {
        const std::string rect = std::to_string(i * 4) + "," + std::to_string(i * 3) + ",40,20,0,0,40,20\n";
        if (i % 2)
            layout += "window\nw" + std::to_string(i) + " " + rect;
        else
            layout += "button\nb" + std::to_string(i) + " " + rect + "b" + std::to_string(i) + " " + rect +
                      "b" + std::to_string(i) + " " + rect;
    }
    return layout;
}

void BM_Rebuild150Elements(benchmark::State& state)
{
    RefPtr<CPInterface> interface = MakeRef<CPInterface>();
    interface->LoadLayoutText(Layout150());
    // The first rebuild grows the interface's storage, so the counted loop measures only warm
    // rebuilds.
    interface->Rebuild();
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
    {
        interface->Rebuild();
        benchmark::DoNotOptimize(interface->GetVertices().data());
    }
    state.counters["allocs/rebuild"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    // Each quad takes six indices.
    state.counters["quads"] = static_cast<double>(interface->GetIndices().size() / 6);
    interface = nullptr;
    CollectDeletedObjects();
}
BENCHMARK(BM_Rebuild150Elements)->Unit(benchmark::kMicrosecond);

void BM_BuildText200(benchmark::State& state)
{
    CPFontManager fonts;
    RefPtr<SPFont> font = MakeRef<SPFont>();
    std::string description = "width\t256\nheight\t256\nx\t16\ny\t24\n";
    for (int c = 0x20; c < 0x20 + 160; ++c)
        description += std::string(1, static_cast<char>(c == 0x20 ? 'Z' : c)) + "\t9\n";
    ParseFontDescription(description, *font);
    fonts.AddFont("f", font);
    std::string text;
    // The text cycles through the 90 codes from 0x21 to 0x7A, all of them inside the 160
    // characters the font describes.
    for (int i = 0; i < 200; ++i)
        text += static_cast<char>(0x21 + i % 90);
    RefPtr<CPRenderObject> object = MakeRef<CPRenderObject>("text");
    // A warm-up build outside the count, so the text object's buffers are already grown when the
    // loop starts.
    fonts.BuildText(0, 0, "f", object.Get(), text);
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
    {
        // A different position than the warm-up with the same text, so the loop must write every
        // vertex again but needs no more room.
        fonts.BuildText(10.5f, 20.5f, "f", object.Get(), text);
        benchmark::DoNotOptimize(object->GetVertices().data());
    }
    state.counters["allocs/text"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    object = nullptr;
    font = nullptr;
    CollectDeletedObjects();
}
BENCHMARK(BM_BuildText200)->Unit(benchmark::kMicrosecond);
} // namespace
