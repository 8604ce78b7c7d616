// Opening and indexing a bundle of N text assets and loading all of them, against reading the
// same archive entries with plain libzip, in the same run. The bundle path adds the index
// (bundle.json), the name lookup and one asset object per entry on top of the extraction.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/TimeZone.h"

namespace eng = corvanta::platform::engine;
namespace fs = std::filesystem;

namespace {

// One bundle file per size, written once per process into the temp folder. The process is set
// up as the engine's start-up sets up the game's: both sides run with the time zone pinned.
const std::string& BundleFile(int n) {
    eng::PinLocalTimeZone();
    static std::map<int, std::string> files;
    auto it = files.find(n);
    if (it != files.end()) return it->second;
    fs::path dir =
        fs::temp_directory_path() / ("corvanta-bench-bundle-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / ("bundle" + std::to_string(n))).string();
    eng::AssetBundleWriter writer("bench/texts");
    for (int i = 0; i < n; ++i) {
        std::string text;
        for (int k = 0; text.size() < 1024; ++k)
            text += "line " + std::to_string(k) + " of asset " + std::to_string(i) + "\n";
        writer.AddText("Text" + std::to_string(i) + ".txt", text,
                       "Texts/Text" + std::to_string(i) + ".txt");
    }
    std::string error;
    if (!writer.Write(path, error)) throw std::runtime_error(error);
    return files.emplace(n, path).first->second;
}

void BM_BundleOpenAndLoadAllTexts(benchmark::State& state) {
    eng::Log::SetConsole(false);
    const std::string& path = BundleFile(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto bundle = eng::AssetBundle::LoadFromFile(path);
        auto assets = bundle->LoadAllAssets(eng::TextAsset::kTypeName);
        for (const auto& a : assets) bytes += static_cast<const eng::TextAsset&>(*a).Bytes().size();
        benchmark::DoNotOptimize(assets.data());
        bundle->Unload(true);
    }
    state.counters["bytes/iter"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_LibzipExtractSameEntries(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string& path = BundleFile(n);
    std::size_t bytes = 0;
    for (auto _ : state) {
        int err = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!zip) {
            state.SkipWithError("zip_open failed");
            return;
        }
        std::vector<std::vector<std::uint8_t>> out;
        out.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::string name = "assets/" + std::to_string(i);
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat(zip, name.c_str(), 0, &st) != 0) continue;
            std::vector<std::uint8_t> data(static_cast<std::size_t>(st.size));
            zip_file_t* f = zip_fopen_index(zip, st.index, 0);
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
            bytes += data.size();
            out.push_back(std::move(data));
        }
        benchmark::DoNotOptimize(out.data());
        zip_close(zip);
    }
    state.counters["bytes/iter"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_BundleOpenAndLoadAllTexts)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibzipExtractSameEntries)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
