// Opening many windows with the same toolbar must draw each fallback glyph once: a cached
// glyph costs a lookup, a command item a lookup plus an item. The peer is the drawing it saves.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "controls/toolbar/AppToolbar.h"

namespace {

void BM_ToolbarGlyphCached(benchmark::State& state) {
  AppToolbar app;
  app.ToolbarGlyph(QStringLiteral("tablecells"), 20);
  for (auto _ : state) benchmark::DoNotOptimize(app.ToolbarGlyph(QStringLiteral("tablecells"), 20));
}

// The peer: both bitmaps of the pair drawn every time.
void BM_ToolbarGlyphDrawn(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(AppToolbar::DrawToolbarGlyph(QStringLiteral("tablecells"), 20));
    benchmark::DoNotOptimize(AppToolbar::DrawToolbarGlyph(QStringLiteral("tablecells"), 40));
  }
}

// A window's command items once the glyphs are cached: shared and drawn fallbacks mixed.
void BM_ToolbarCommandsOfAWindow(benchmark::State& state) {
  AppToolbar app;
  const char* symbols[] = {"arrow.clockwise", "tablecells", "chart.bar", "slider.horizontal.3", "square.and.pencil",
                           "wand.and.stars"};
  for (auto _ : state) {
    for (const char* symbol : symbols)
      benchmark::DoNotOptimize(app.ToolbarCommand(QString::fromLatin1(symbol), QStringLiteral("Caption"),
                                                  QString::fromLatin1(symbol), 0, true));
  }
}

}  // namespace

BENCHMARK(BM_ToolbarGlyphCached);
BENCHMARK(BM_ToolbarGlyphDrawn);
BENCHMARK(BM_ToolbarCommandsOfAWindow);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
