// The sea's path search: the plainly written search (lists scanned for obstacles and found
// cells, the open table scanned for the lowest score) against ours on 129x129 seas with 20 %
// obstacles, the same queries for both, their results compared before timing; then ours alone on
// the Moving AI 512x512 maps with their scenario queries (cells centred on the origin).
//
//   bench_sea_search --benchmark_enable_random_interleaving=true --benchmark_repetitions=20
//
// Figures: "ns/query" for both sides (their ratio is the speed-up), "ns/expanded" for ours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/sea/LiteralSeaSearch.h"
#include "sea/SeaPathSearch.h"

namespace {

using corvanta::SeaPathSearch;
using Cell = corvanta::platform::engine::Vector2Int;

struct Query {
    Cell start, end;
};

struct Sea {
    int width = 0, height = 0;  // the half-extents
    std::vector<Cell> obstacles;
    std::vector<Query> queries;
};

// A square sea of (2 * half - 1) cells a side, `share` of them blocked, and queries between
// random free cells.
Sea RandomSea(int half, double share, int queries, unsigned seed) {
    Sea sea;
    sea.width = sea.height = half;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::vector<Cell> free;
    for (int y = -half + 1; y < half; ++y) {
        for (int x = -half + 1; x < half; ++x) {
            if (coin(rng) < share) {
                sea.obstacles.push_back({x, y});
            } else {
                free.push_back({x, y});
            }
        }
    }
    for (int i = 0; i < queries; ++i)
        sea.queries.push_back({free[rng() % free.size()], free[rng() % free.size()]});
    return sea;
}

const Sea& SmallSea() {
    static const Sea sea = RandomSea(65, 0.20, 100, 42);
    return sea;
}

bool RunOurs(SeaPathSearch& search, const Query& q) {
    search.Clear();
    return search.Search(q.start, q.end);
}

bool RunLiteral(corvanta::test::LiteralSeaSearch& literal, const Query& q) {
    literal.Clear();
    return literal.AStarSearchPath(q.start, q.end);
}

// Both searches must agree on every query before either is timed.
bool SameResults(const Sea& sea, std::size_t queries) {
    SeaPathSearch ours;
    ours.SetBounds(sea.width, sea.height);
    ours.SetObstacles(&sea.obstacles);
    corvanta::test::LiteralSeaSearch literal;
    literal.mapWidth = sea.width;
    literal.mapHeight = sea.height;
    literal.obstacle = sea.obstacles;
    for (std::size_t i = 0; i < queries && i < sea.queries.size(); ++i) {
        const Query& q = sea.queries[i];
        if (RunOurs(ours, q) != RunLiteral(literal, q)) return false;
        if (ours.Discovered() != literal.hadSearch) return false;
        for (Cell c : literal.hadSearch) {
            if (ours.ParentOf(c) != literal.pathSave[c.Key()]) return false;
        }
    }
    return true;
}

void BM_LiteralSearch(benchmark::State& state) {
    const Sea& sea = SmallSea();
    static const bool same = SameResults(sea, 20);
    if (!same) {
        state.SkipWithError("the two searches disagree");
        return;
    }
    corvanta::test::LiteralSeaSearch literal;
    literal.mapWidth = sea.width;
    literal.mapHeight = sea.height;
    literal.obstacle = sea.obstacles;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunLiteral(literal, sea.queries[i++ % sea.queries.size()]));
    }
    state.counters["ns/query"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LiteralSearch)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_OurSearch(benchmark::State& state) {
    const Sea& sea = SmallSea();
    SeaPathSearch ours;
    ours.SetBounds(sea.width, sea.height);
    ours.SetObstacles(&sea.obstacles);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunOurs(ours, sea.queries[i++ % sea.queries.size()]));
    }
    state.counters["expanded/query"] =
        static_cast<double>(ours.Expanded()) / static_cast<double>(state.iterations());
    state.counters["ns/query"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OurSearch)->Unit(benchmark::kMicrosecond);

// A Moving AI map (".map" with its ".scen" queries) on cells centred on the origin: column c,
// row r is the cell (c - 256, 255 - r); the sea's half-extent 257 leaves one row (y = 256) and
// one column (x = 256) beyond the map, blocked.
bool LoadMovingAi(const std::string& name, Sea& sea) {
    const char* dir = CORVANTA_SOURCE_DIR "/../shared/bench-data/movingai/";
    std::ifstream map(std::string(dir) + name);
    std::ifstream scen(std::string(dir) + name + ".scen");
    if (!map || !scen) return false;
    std::string line;
    int height = 0, width = 0;
    while (std::getline(map, line) && line != "map") {
        std::istringstream words(line);
        std::string key;
        int value = 0;
        words >> key >> value;
        if (key == "height") height = value;
        if (key == "width") width = value;
    }
    if (width != 512 || height != 512) return false;
    sea.width = sea.height = 257;
    const auto cellOf = [](int col, int row) { return Cell{col - 256, 255 - row}; };
    for (int row = 0; row < height && std::getline(map, line); ++row) {
        for (int col = 0; col < width && col < static_cast<int>(line.size()); ++col) {
            const char c = line[col];
            if (c != '.' && c != 'G' && c != 'S') sea.obstacles.push_back(cellOf(col, row));
        }
    }
    for (int i = -256; i <= 256; ++i) {
        sea.obstacles.push_back({256, i});
        sea.obstacles.push_back({i, 256});
    }
    std::getline(scen, line);  // version
    while (std::getline(scen, line)) {
        std::istringstream words(line);
        std::string bucket, file;
        int w, h, sx, sy, gx, gy;
        if (!(words >> bucket >> file >> w >> h >> sx >> sy >> gx >> gy)) continue;
        sea.queries.push_back({cellOf(sx, sy), cellOf(gx, gy)});
    }
    return !sea.queries.empty();
}

void MovingAi(benchmark::State& state, const std::string& name) {
    Sea sea;
    if (!LoadMovingAi(name, sea)) {
        state.SkipWithError(("cannot read " + name).c_str());
        return;
    }
    SeaPathSearch ours;
    ours.SetBounds(sea.width, sea.height);
    ours.SetObstacles(&sea.obstacles);
    std::size_t i = 0;
    const std::uint64_t before = ours.Expanded();
    for (auto _ : state) {
        // Spread over the whole scenario file: its queries run from short to long.
        const Query& q = sea.queries[(i++ * 7919) % sea.queries.size()];
        benchmark::DoNotOptimize(RunOurs(ours, q));
    }
    const double expanded = static_cast<double>(ours.Expanded() - before);
    state.counters["ns/expanded"] = benchmark::Counter(
        expanded * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["us/query"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(MovingAi, maze512, std::string("maze512-1-0.map"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovingAi, random512_10, std::string("random512-10-0.map"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovingAi, random512_20, std::string("random512-20-0.map"))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
