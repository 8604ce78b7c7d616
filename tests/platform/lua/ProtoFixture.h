// Schemas for the protocol-module tests, compiled from .proto text by libprotobuf, with its
// dynamic messages to make and read reference bytes.
#pragma once

#include <google/protobuf/compiler/parser.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <lua.hpp>

namespace corvanta::platform::lua::test {

class ProtoSchema {
  public:
    ProtoSchema() : factory_(&pool_) {}

    // Compiles one file; it may import the files added before it.
    void Add(const std::string& name, const std::string& text) {
        namespace gp = google::protobuf;
        struct Errors : gp::io::ErrorCollector {
            void AddError(int line, int col, const std::string& msg) override {
                ADD_FAILURE() << "proto " << line << ":" << col << ": " << msg;
            }
        } errors;
        gp::io::ArrayInputStream in(text.data(), static_cast<int>(text.size()));
        gp::io::Tokenizer tokens(&in, &errors);
        gp::FileDescriptorProto file;
        gp::compiler::Parser parser;
        parser.RecordErrorsTo(&errors);
        ASSERT_TRUE(parser.Parse(&tokens, &file)) << name;
        file.set_name(name);
        const gp::FileDescriptor* built = pool_.BuildFile(file);
        ASSERT_NE(built, nullptr) << name;
        // As protoc writes it: names resolved, options interpreted.
        gp::FileDescriptorProto resolved;
        built->CopyTo(&resolved);
        *set_.add_file() = resolved;
    }
    // Adds descriptor.proto itself.
    void AddDescriptorProto() {
        google::protobuf::FileDescriptorProto file;
        google::protobuf::FileDescriptorSet::descriptor()->file()->CopyTo(&file);
        pool_.BuildFile(file);
        *set_.add_file() = file;
    }

    std::string SetBytes() const { return set_.SerializeAsString(); }

    std::unique_ptr<google::protobuf::Message> New(const std::string& type) const {
        const auto* d = pool_.FindMessageTypeByName(type);
        EXPECT_NE(d, nullptr) << type;
        return std::unique_ptr<google::protobuf::Message>(factory_.GetPrototype(d)->New());
    }
    // A message of `type` from text format.
    std::unique_ptr<google::protobuf::Message> FromText(const std::string& type,
                                                        const std::string& text) const {
        auto m = New(type);
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, m.get())) << text;
        return m;
    }
    std::string Bytes(const std::string& type, const std::string& text) const {
        return FromText(type, text)->SerializeAsString();
    }
    // The bytes parsed as `type`, in text format (empty with a failure when they do not parse).
    std::string Text(const std::string& type, const std::string& bytes) const {
        auto m = New(type);
        EXPECT_TRUE(m->ParseFromString(bytes)) << "libprotobuf cannot parse the bytes";
        std::string out;
        google::protobuf::TextFormat::PrintToString(*m, &out);
        return out;
    }
    bool SameAs(const std::string& type, const std::string& bytes, const std::string& text) const {
        auto got = New(type);
        if (!got->ParseFromString(bytes)) return false;
        auto want = FromText(type, text);
        return google::protobuf::util::MessageDifferencer::Equivalent(*got, *want);
    }

  private:
    google::protobuf::DescriptorPool pool_;
    mutable google::protobuf::DynamicMessageFactory factory_;
    google::protobuf::FileDescriptorSet set_;
};

// Sets a global to a byte string (which may hold zeros).
inline void SetBytes(lua_State* L, const char* name, const std::string& bytes) {
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, name);
}
inline std::string GetBytes(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out = s ? std::string(s, n) : std::string();
    lua_pop(L, 1);
    return out;
}

}  // namespace corvanta::platform::lua::test
