// The --help layout of the project's programs: every line within 80 columns, each option as it is
// typed (--simulate[=OPTIONS]), and none of CLI11's lists of the options one excludes or needs,
// which the texts say in words.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace firmlink::app {

class HelpFormatter final : public CLI::Formatter {
 public:
  static constexpr std::size_t kColumns = 80;

  HelpFormatter() { column_width(26); }

  // An option's text set with option_text() follows its name as it is, with no blank: that is
  // how an optional value ("[=OPTIONS]") is typed.
  std::string make_option_opts(const CLI::Option* option) const override {
    if (!option->get_option_text().empty()) return option->get_option_text();
    if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
    // without CLI11's note of the range a validator checks, which the text gives where it counts
    const std::string typeName = option->get_type_name();
    return " " + typeName.substr(0, typeName.find(':'));
  }

  // Wrapped at blanks into the columns right of the names.
  std::string make_option_desc(const CLI::Option* option) const override {
    return Wrapped(option->get_description(), kColumns - get_column_width());
  }

  static std::string Wrapped(const std::string& text, std::size_t width) {
    std::string wrapped;
    std::size_t lineStart = 0;
    std::size_t position = 0;
    while (position < text.size()) {
      std::size_t wordEnd = text.find(' ', position);
      if (wordEnd == std::string::npos) wordEnd = text.size();
      const std::string word = text.substr(position, wordEnd - position);
      if (wrapped.size() > lineStart && wrapped.size() - lineStart + 1 + word.size() > width) {
        wrapped += '\n';
        lineStart = wrapped.size();
      } else if (wrapped.size() > lineStart) {
        wrapped += ' ';
      }
      wrapped += word;
      position = wordEnd + 1;
    }
    return wrapped;
  }
};

}  // namespace firmlink::app
