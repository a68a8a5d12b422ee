// The glyph and template builders cache their results, so asking again for a picture must cost
// a lookup, not a render. Each cached case runs beside the work it saves (the peer).
#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "graphics/GlyphSet.h"
#include "graphics/PictureBRV.h"

namespace {

void BM_SharedGlyphCached(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  PictureBRV::SharedGlyph(QStringLiteral("settings"), size);
  for (auto _ : state) benchmark::DoNotOptimize(PictureBRV::SharedGlyph(QStringLiteral("settings"), size));
}

// The peer: rendering the glyph's three bitmaps from its artwork every time.
void BM_GlyphRender(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int n = 1; n <= 3; ++n) {
      QImage image(n * size, n * size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      GlyphSet::DrawArtwork(QStringLiteral("settings"), painter, QRectF(0, 0, n * size, n * size));
      painter.end();
      benchmark::DoNotOptimize(image.constBits());
    }
  }
}

void BM_TintedTemplateCached(benchmark::State& state) {
  PicturePtr templatePicture = Picture::Create(64, 64);
  templatePicture->Pixels().fill(Qt::black);
  PictureBRV::TintedTemplate(templatePicture, Qt::red, 16);
  for (auto _ : state) benchmark::DoNotOptimize(PictureBRV::TintedTemplate(templatePicture, Qt::red, 16));
}

// The peer: a template the cache has not seen yet.
void BM_TintedTemplateFresh(benchmark::State& state) {
  PicturePtr source = Picture::Create(64, 64);
  source->Pixels().fill(Qt::black);
  for (auto _ : state) {
    state.PauseTiming();
    PicturePtr templatePicture = Picture::FromImage(source->Pixels());
    state.ResumeTiming();
    benchmark::DoNotOptimize(PictureBRV::TintedTemplate(templatePicture, Qt::red, 16));
  }
}

}  // namespace

BENCHMARK(BM_SharedGlyphCached)->Arg(16)->Arg(64);
BENCHMARK(BM_GlyphRender)->Arg(16)->Arg(64);
BENCHMARK(BM_TintedTemplateCached);
BENCHMARK(BM_TintedTemplateFresh);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
