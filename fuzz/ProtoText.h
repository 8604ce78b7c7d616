// For the pb and pbc harnesses: .proto text compiled by libprotobuf into the descriptor set the
// modules load, libprotobuf's parse of what the modules encode as the judge of its bytes, and
// the round both harnesses run.
#pragma once

#include <google/protobuf/compiler/parser.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/logging.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LuaModuleFuzz.h"

namespace corvanta::fuzz {

class ProtoText {
  public:
    // libprotobuf's own complaints (proto2 strings that are not UTF-8) would flood the run.
    ProtoText() : factory_(&pool_) { google::protobuf::SetLogHandler(nullptr); }

    void Add(const std::string& name, const std::string& text) {
        namespace gp = google::protobuf;
        struct Errors : gp::io::ErrorCollector {
            void AddError(int line, int col, const std::string& msg) override {
                std::fprintf(stderr, "proto %d:%d: %s\n", line, col, msg.c_str());
                std::abort();
            }
        } errors;
        gp::io::ArrayInputStream in(text.data(), static_cast<int>(text.size()));
        gp::io::Tokenizer tokens(&in, &errors);
        gp::FileDescriptorProto file;
        gp::compiler::Parser parser;
        parser.RecordErrorsTo(&errors);
        if (!parser.Parse(&tokens, &file)) std::abort();
        file.set_name(name);
        const gp::FileDescriptor* built = pool_.BuildFile(file);
        if (!built) std::abort();
        gp::FileDescriptorProto resolved;
        built->CopyTo(&resolved);
        *set_.add_file() = resolved;
    }
    std::string SetBytes() const { return set_.SerializeAsString(); }

    // Whether libprotobuf reads `bytes` as a (perhaps partial) message of `type`. The nesting
    // allowance is wider than the modules', so only the wire form is judged.
    bool Parses(const std::string& type, const std::string& bytes) const {
        const auto* d = pool_.FindMessageTypeByName(type);
        if (!d) std::abort();
        std::unique_ptr<google::protobuf::Message> m(factory_.GetPrototype(d)->New());
        google::protobuf::io::CodedInputStream in(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        in.SetRecursionLimit(1000);
        return m->MergePartialFromCodedStream(&in) && in.ConsumedEntireMessage();
    }

    // Whether `bytes` are a well-formed message of `type` that libprotobuf reads without
    // setting anything aside: nested less deeply than the modules' bound, every field known and
    // of its declared wire type (libprotobuf keeps the others as unknown fields, where the
    // modules may refuse them).
    bool Accepts(const std::string& type, const std::string& bytes) const {
        const auto* d = pool_.FindMessageTypeByName(type);
        if (!d) std::abort();
        std::unique_ptr<google::protobuf::Message> m(factory_.GetPrototype(d)->New());
        google::protobuf::io::CodedInputStream in(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        in.SetRecursionLimit(90);
        return m->MergePartialFromCodedStream(&in) && in.ConsumedEntireMessage() && NoUnknown(*m);
    }

  private:
    static bool NoUnknown(const google::protobuf::Message& m) {
        const auto* r = m.GetReflection();
        if (!r->GetUnknownFields(m).empty()) return false;
        std::vector<const google::protobuf::FieldDescriptor*> fields;
        r->ListFields(m, &fields);
        for (const auto* f : fields) {
            if (f->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
            if (f->is_repeated()) {
                for (int i = 0; i < r->FieldSize(m, f); ++i)
                    if (!NoUnknown(r->GetRepeatedMessage(m, f, i))) return false;
            } else if (!NoUnknown(r->GetMessage(m, f))) {
                return false;
            }
        }
        return true;
    }

    google::protobuf::DescriptorPool pool_;
    mutable google::protobuf::DynamicMessageFactory factory_;
    google::protobuf::FileDescriptorSet set_;
};

// judge(type, bytes [, strict]): libprotobuf's Parses, or with `strict` its Accepts, against the
// schema in the closure's upvalue.
inline int ProtoJudge(lua_State* L) {
    const auto* schema = static_cast<const ProtoText*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::size_t tn = 0, bn = 0;
    const char* type = luaL_checklstring(L, 1, &tn);
    const char* bytes = luaL_checklstring(L, 2, &bn);
    const std::string t(type, tn), b(bytes, bn);
    lua_pushboolean(L, lua_toboolean(L, 3) ? schema->Accepts(t, b) : schema->Parses(t, b));
    return 1;
}

// One input: `chunk` is run with the schema's descriptor-set bytes (`setBytes`) and the judge,
// and the function it answers gets the input's first two bytes and the rest.
inline int RunProtoRound(const ProtoText& schema, const std::string& setBytes, const char* chunk,
                         const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    LuaModuleFuzz lua;
    lua_pushlstring(lua.L(), setBytes.data(), setBytes.size());
    lua_pushlightuserdata(lua.L(), const_cast<ProtoText*>(&schema));
    lua_pushcclosure(lua.L(), &ProtoJudge, 1);
    lua.Run(chunk, 2, data[0], data[1], data + 2, size - 2);
    return 0;
}

}  // namespace corvanta::fuzz
