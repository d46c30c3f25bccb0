// The UI layer: the 2D point test against Boost.Geometry's `within` on a
// 64-point star, and one event dispatch over 1,000 images against a hand
// loop doing the same plane conversion and rectangle test per image.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace {

using namespace engine;

constexpr int kStarPoints = 64;
constexpr int kQueries = 1024;

std::vector<Vec2f> Star() {
  std::vector<Vec2f> out;
  for (int i = 0; i < kStarPoints; ++i) {
    const float r = i % 2 == 0 ? 100.0f : 40.0f;
    const float a = static_cast<float>(i) * 2.0f * 3.14159265f / static_cast<float>(kStarPoints);
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return out;
}

std::vector<Vec2f> Queries() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(-110, 110);
  std::vector<Vec2f> out;
  for (int i = 0; i < kQueries; ++i) out.push_back({coord(rng), coord(rng)});
  return out;
}

void BM_PointInStar(benchmark::State& state) {
  const std::vector<std::vector<Vec2f>> paths = {Star()};
  const auto queries = Queries();
  size_t i = 0;
  int inside = 0;
  for (auto _ : state) {
    inside += PointInPaths(paths, queries[i++ % queries.size()]) ? 1 : 0;
  }
  benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_PointInStar);

void BM_BoostWithinStar(benchmark::State& state) {
  namespace bg = boost::geometry;
  using P = bg::model::d2::point_xy<double>;
  bg::model::polygon<P, false> poly;
  for (const Vec2f& v : Star()) bg::append(poly.outer(), P(v.x, v.y));
  bg::correct(poly);
  std::vector<P> queries;
  for (const Vec2f& q : Queries()) queries.emplace_back(q.x, q.y);
  size_t i = 0;
  int inside = 0;
  for (auto _ : state) {
    inside += bg::within(queries[i++ % queries.size()], poly) ? 1 : 0;
  }
  benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_BoostWithinStar);

constexpr int kImages = 1000;
constexpr int kColumns = 40;

// An overlay canvas on a 1080x1920 screen holding 1,000 small images.
std::vector<std::shared_ptr<Image>> MakeImages() {
  Engine::Reset();
  Screen::SetResolution(1080, 1920);
  auto root = SceneObject::Create("Canvas");
  root->AddComponent<Canvas>();
  root->AddComponent<GraphicRaycaster>();
  SceneObject::Create("Events")->AddComponent<EventSystem>();
  std::vector<std::shared_ptr<Image>> images;
  for (int i = 0; i < kImages; ++i) {
    auto o = SceneObject::Create("img" + std::to_string(i), &root->transform());
    images.push_back(o->AddComponent<Image>());
    const float x = 20.0f + static_cast<float>(i % kColumns) * 26.0f;
    const float y = 20.0f + static_cast<float>(i / kColumns) * 70.0f;
    static_cast<RectTransform&>(o->transform()).SetLayout({0, 0}, {0, 0}, {0.5f, 0.5f}, {x, y}, {24, 60});
  }
  return images;
}

constexpr Vec2f kPointer{500, 960};

// One frame's event dispatch (layout check, every raycaster, ordering,
// hover) with the pointer resting over one image.
void BM_DispatchOver1000Images(benchmark::State& state) {
  auto images = MakeImages();
  auto system = EventSystem::current();
  InputInjector::SetMousePosition(kPointer);
  Engine::RunFrame(0.016f);
  for (auto _ : state) system->Dispatch();
  benchmark::DoNotOptimize(system->IsPointerOverGameObject());
  Engine::Reset();
}
BENCHMARK(BM_DispatchOver1000Images)->Unit(benchmark::kMicrosecond);

// The same per-image work by hand: the plane conversion and the rectangle
// test, nothing else.
void BM_HandLoopOver1000Images(benchmark::State& state) {
  auto images = MakeImages();
  for (auto _ : state) {
    int hits = 0;
    for (const auto& image : images) {
      const RectTransform& rt = *image->rectTransform();
      Vec3f world;
      if (!RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, kPointer, nullptr, world)) continue;
      const Vec3f local = rt.InverseTransformPoint(world);
      hits += rt.rect().Contains({local.x, local.y}) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  Engine::Reset();
}
BENCHMARK(BM_HandLoopOver1000Images)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
