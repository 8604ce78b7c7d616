// Command-line parsing shared by the Corvanta tools: a bad command line exits with status 2 and
// one line naming the problem, with the closest option or subcommand when a name was mistyped;
// --help and --version exit 0.
#pragma once

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/system/Suggest.h"

namespace corvanta::cli {

constexpr int kBadCommandLine = 2;

// The spellings of the options of `app` and of the apps above it ("--frames", "-h").
inline std::vector<std::string> OptionNames(const CLI::App* app) {
    std::vector<std::string> names;
    for (; app; app = app->get_parent()) {
        for (const CLI::Option* o : app->get_options()) {
            for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
            for (const std::string& s : o->get_snames()) names.push_back("-" + s);
        }
    }
    return names;
}

// What was mistyped, with the closest known name: "unknown option '--frame' (did you mean
// '--frames'?)". Empty when every name on the line is known.
inline std::string Mistyped(const CLI::App& app, int argc, char** argv) {
    const CLI::App* current = &app;
    std::vector<std::string> subcommands;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        subcommands.push_back(sub->get_name());
    for (int i = 1; i < argc; ++i) {
        std::string token = argv[i];
        if (token == "--") break;
        bool number = token.size() > 1 &&
                      (std::isdigit(static_cast<unsigned char>(token[1])) || token[1] == '.');
        if (token.size() > 1 && token[0] == '-' && !number) {
            std::string name = token.substr(0, token.find('='));
            std::vector<std::string> known = OptionNames(current);
            bool found = false;
            for (const std::string& k : known) found = found || k == name;
            if (!found)
                return "unknown option '" + name + "'" + platform::engine::DidYouMean(name, known);
            continue;
        }
        if (current == &app && !subcommands.empty()) {
            const CLI::App* sub = nullptr;
            for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; }))
                if (s->get_name() == token) sub = s;
            if (!sub)
                return "unknown subcommand '" + token + "'" +
                       platform::engine::DidYouMean(token, subcommands);
            current = sub;
        }
    }
    return {};
}

// Parses the command line. Answers the status to exit with now (help, version, a bad command
// line), or nothing to go on.
inline std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string what = Mistyped(app, argc, argv);
        if (what.empty()) what = e.what();
        std::fprintf(stderr, "%s: %s\nRun %s --help for the usage.\n", app.get_name().c_str(),
                     what.c_str(), app.get_name().c_str());
        return kBadCommandLine;
    }
}

}  // namespace corvanta::cli
