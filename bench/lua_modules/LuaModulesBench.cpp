// The protocol modules from Lua against libprotobuf's C++ in the same run: decode and encode of
// one realistic game message (a city: nested buildings, repeated values, strings, 64-bit ids;
// about 2 KB on the wire) through "pb", "protobuf.c" (pbc) and "sproto", and libprotobuf's parse
// and serialise of the same bytes through a dynamic message. Each Lua side runs one call of the
// module per iteration from a Lua function, as a game script would.
#include <benchmark/benchmark.h>

#include <google/protobuf/compiler/parser.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"

namespace {

using namespace corvanta::platform::lua;
namespace gp = google::protobuf;

// The schema is parsed at run time, and the descriptor built from it is also what pb and pbc load,
// so those three agree on field numbers and types. The sint32 fields are zigzag-coded: the first
// building has x = 37 - 100 = -63, which goes out as 125 in one byte, where a plain int32 would
// take ten.
const char* const kCityProto = R"(
syntax = "proto2";
package city;
message Pos { optional sint32 x = 1; optional sint32 y = 2; }
message Building {
  optional uint64 id = 1; optional string kind = 2; optional int32 level = 3;
  optional Pos pos = 4; repeated uint32 upgrades = 5; optional bool busy = 6;
}
message Stock { optional string name = 1; optional int64 amount = 2; }
message Player { optional uint64 id = 1; optional string name = 2; optional int32 rank = 3; }
message City {
  optional uint64 id = 1; optional string name = 2; optional Player owner = 3;
  repeated Building buildings = 4; repeated Stock stock = 5; repeated string notes = 6;
  optional double tax = 7; optional int64 founded = 8;
}
)";

// The field names must stay the same as in the proto schema, because one Lua table, city, feeds
// all the encoders. Only the tags differ: they start at 0 here and at 1 there.
const char* const kCitySproto = R"(
.Pos { x 0 : integer  y 1 : integer }
.Building { id 0 : integer  kind 1 : string  level 2 : integer  pos 3 : Pos  upgrades 4 : *integer  busy 5 : boolean }
.Stock { name 0 : string  amount 1 : integer }
.Player { id 0 : integer  name 1 : string  rank 2 : integer }
.City { id 0 : integer  name 1 : string  owner 2 : Player  buildings 3 : *Building  stock 4 : *Stock  notes 5 : *string  tax 6 : double  founded 7 : integer }
)";

// The city in Lua; every module gets the same values.
const char* const kSetup = R"(
local set, sprotoText = ...
local kinds = { "farm", "mill", "barracks", "harbour", "market", "tower" }
city = { id = 4503599627370497, name = "Port Aldwyn", tax = 0.125, founded = 1700000000123,
  owner = { id = 4503599627371234, name = "Captain Mirelle", rank = 12 },
  buildings = {}, stock = {}, notes = {} }
for i = 1, 40 do
  city.buildings[i] = { id = 4503599627370497 + i * 7919, kind = kinds[i % #kinds + 1],
    level = i % 9 + 1, pos = { x = (i * 37) % 200 - 100, y = (i * 53) % 200 - 100 },
    upgrades = { i, i * 3, i * 11 }, busy = i % 3 == 0 }
end
for i = 1, 12 do city.stock[i] = { name = "goods-" .. i, amount = 1000000007 * i } end
for i = 1, 6 do city.notes[i] = "a note about the harbour, number " .. i end

pb = require "pb"
assert(pb.load(set))
require "protobuf"
protobuf.register(set)
local sproto = require "sproto"
sp = sproto.parse(sprotoText)

pbBytes = pb.encode("city.City", city)
pbcBytes = protobuf.encode("city.City", city)
spBytes = sp:encode("City", city)

function PbDecode() return pb.decode("city.City", pbBytes) end
function PbEncode() return pb.encode("city.City", city) end
-- pbc decodes sub-messages lazily; extracting reads them all, as the other sides do.
function PbcDecode() return protobuf.extract(protobuf.decode("city.City", pbcBytes)) end
function PbcEncode() return protobuf.encode("city.City", city) end
function SprotoDecode() return sp:decode("City", spBytes) end
function SprotoEncode() return sp:encode("City", city) end
return pbBytes
)";

// Member order matters for teardown, which runs in reverse: the message goes before the factory
// that made its type, the factory before the pool it reads, and the Lua state before the loader
// attached to it.
struct Fixture {
    LuaFileLoader loader;
    LuaState state;
    gp::DescriptorPool pool;
    gp::DynamicMessageFactory factory{&pool};
    std::unique_ptr<gp::Message> message;
    std::string bytes;

    // The descriptor must be built before the Lua chunk runs, since the chunk loads it, and the
    // chunk must run before the message is filled, since its result is the input.
    Fixture() {
        corvanta::platform::engine::Log::SetConsole(false);
        loader.SetSupportFolder(CORVANTA_SOURCE_DIR "/src/platform/lua/scripts");
        loader.Attach(state);
        // The stream reads the literal in place without copying it, and the length leaves out the
        // closing zero.
        gp::io::ArrayInputStream in(kCityProto,
                                    static_cast<int>(std::char_traits<char>::length(kCityProto)));
        gp::io::Tokenizer tokens(&in, nullptr);
        gp::FileDescriptorProto file;
        gp::compiler::Parser parser;
        if (!parser.Parse(&tokens, &file)) throw std::runtime_error("city.proto does not parse");
        // The parser leaves the file name unset, and the pool registers files by name.
        file.set_name("city.proto");
        const gp::FileDescriptor* built = pool.BuildFile(file);
        if (!built) throw std::runtime_error("city.proto does not build");
        // The Lua side takes a set of files, not a single one. One entry is enough because the
        // schema imports nothing.
        gp::FileDescriptorSet set;
        built->CopyTo(set.add_file());
        const std::string setBytes = set.SerializeAsString();

        // The two arguments arrive in the chunk as set and sprotoText. Running it once also leaves
        // behind the global functions and byte strings that RunLua later looks up by name.
        auto setup = state.LoadBuffer(kSetup, "setup");
        bytes = setup.Invoke<std::string>(setBytes, std::string(kCitySproto));
        message.reset(factory.GetPrototype(pool.FindMessageTypeByName("city.City"))->New());
        // This both tests that libprotobuf accepts what pb wrote and fills the message that the
        // serialise benchmark writes out, so that benchmark also works when run alone.
        if (!message->ParseFromString(bytes))
            throw std::runtime_error("libprotobuf cannot read pb's bytes");
    }
};

// Built on the first call and never deleted, so nothing is torn down during static destruction at
// exit. If the constructor throws, the next call tries again.
Fixture& Shared() {
    static Fixture* f = new Fixture;
    return *f;
}

void RunLua(benchmark::State& st, const char* fn, const char* bytesGlobal) {
    Fixture& f = Shared();
    // The global is looked up once, outside the loop, so an iteration times the call and not the
    // search by name.
    LuaFunction call = f.state.GetFunction(fn);
    for (auto _ : st) call.Invoke();
    // This is the size of the bytes made during setup. For the encode runs it describes the same
    // city, not the output of a timed call.
    st.counters["wire_bytes"] =
        static_cast<double>(f.state.GetGlobal<std::string>(bytesGlobal).size());
}

void BM_PbDecode(benchmark::State& st) {
    RunLua(st, "PbDecode", "pbBytes");
}
void BM_PbEncode(benchmark::State& st) {
    RunLua(st, "PbEncode", "pbBytes");
}
void BM_PbcDecode(benchmark::State& st) {
    RunLua(st, "PbcDecode", "pbcBytes");
}
void BM_PbcEncode(benchmark::State& st) {
    RunLua(st, "PbcEncode", "pbcBytes");
}
void BM_SprotoDecode(benchmark::State& st) {
    RunLua(st, "SprotoDecode", "spBytes");
}
void BM_SprotoEncode(benchmark::State& st) {
    RunLua(st, "SprotoEncode", "spBytes");
}

// The baselines: a dynamic message reused across iterations, as a C++ client would keep one.
void BM_LibprotobufParse(benchmark::State& st) {
    Fixture& f = Shared();
    for (auto _ : st) {
        // Parsing clears the message first, so the repeated fields do not grow from one iteration
        // to the next.
        if (!f.message->ParseFromString(f.bytes)) st.SkipWithError("parse failed");
        benchmark::DoNotOptimize(f.message.get());
    }
    st.counters["wire_bytes"] = static_cast<double>(f.bytes.size());
}
void BM_LibprotobufSerialize(benchmark::State& st) {
    Fixture& f = Shared();
    std::string out;
    for (auto _ : st) {
        // Clearing keeps the capacity, so iterations after the first can write without allocating
        // again.
        out.clear();
        f.message->SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["wire_bytes"] = static_cast<double>(out.size());
}

BENCHMARK(BM_PbDecode);
BENCHMARK(BM_PbEncode);
BENCHMARK(BM_PbcDecode);
BENCHMARK(BM_PbcEncode);
BENCHMARK(BM_SprotoDecode);
BENCHMARK(BM_SprotoEncode);
BENCHMARK(BM_LibprotobufParse);
BENCHMARK(BM_LibprotobufSerialize);

}  // namespace
