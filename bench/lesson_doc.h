// A generated lesson for the benchmarks: one page of pen strokes of 100
// samples each, random walks from a fixed seed.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace bench {

inline std::string lesson_json(const std::string& id, int strokes) {
  using Json = nlohmann::json;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(0, 1280), step(-3, 3), pressure(0.2, 0.9);
  Json page{{"id", "pg_1"}, {"name", "Trang 1"}, {"paper", "white"}, {"strokes", Json::array()}};
  for (int s = 0; s < strokes; ++s) {
    Json points = Json::array();
    double x = coord(rng), y = coord(rng);
    for (int i = 0; i < 100; ++i) {
      x += step(rng);
      y += step(rng);
      for (double v : {x, y, pressure(rng)}) points.push_back(std::round(v * 100) / 100);
    }
    page["strokes"].push_back({{"id", "st_" + std::to_string(s)}, {"tool", "pen"}, {"color", "#0f172a"},
                               {"width", 2.5}, {"layer", "base"}, {"bbox", {0, 0, 1280, 820}},
                               {"points", std::move(points)}});
  }
  Json doc{{"schemaVersion", 2}, {"id", id}, {"title", "Bench"}, {"mode", "paged"},
           {"updatedAtMs", 1}, {"pages", {page}}};
  return doc.dump();
}

}  // namespace bench
