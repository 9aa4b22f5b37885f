// firmlink-image: writes a firmware image file from its parts, or describes what one holds.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/image_writer.h"

namespace {

using firmlink::tools::CheckField;

constexpr int kExitIo = 1;
constexpr int kExitUsage = 64;

struct Failure {
  int status;
  std::string message;
};

std::vector<std::uint8_t> ReadFile(const std::string& path, std::string_view what) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw Failure{kExitIo,
                  std::string(what) + ": cannot open " + path + ": " + std::strerror(errno)};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure{kExitIo, std::string(what) + ": cannot read " + path};
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Failure{kExitIo, "-o: cannot create " + path + ": " + std::strerror(errno)};
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw Failure{kExitIo, "-o: cannot write " + path};
}

CheckField CheckFieldOption(const std::optional<std::string>& hex, std::string_view option) {
  if (!hex) return {};
  if (auto field = firmlink::tools::ParseCheckField(*hex)) return *field;
  throw Failure{kExitUsage,
                std::string(option) + ": '" + *hex + "' is not 16 hexadecimal digits (8 bytes)"};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Writes a Norvane firmware image (a 64-byte header, then the payload) from its parts, or\n"
      "describes what an image holds.",
      "firmlink-image");
  std::optional<std::string> info, version, checkA, checkB, checkC, payloadPath, output;
  std::optional<std::uint32_t> secondRegionOffset;
  std::optional<std::size_t> randomCount;
  std::uint32_t seed = 1;

  app.add_option("--info", info, "describe the image FILE instead of writing one")
      ->type_name("FILE");
  const std::vector<CLI::Option*> writing = {
      app.add_option("--version", version, "the version text: 8 characters, such as 02.00.00")
          ->type_name("TEXT"),
      app.add_option("--check-a", checkA, "check field A, at offset 0 (default all zero)")
          ->type_name("HEX16"),
      app.add_option("--check-b", checkB, "check field B, at offset 8")->type_name("HEX16"),
      app.add_option("--check-c", checkC, "check field C, at offset 32")->type_name("HEX16"),
      app.add_option("--second-region-offset", secondRegionOffset,
                     "where the second region starts in the payload; stored big-endian in "
                     "bytes 4 to 7, the last four bytes of check field A, over what --check-a "
                     "gives there")
          ->type_name("N"),
      app.add_option("--payload", payloadPath, "the payload: the bytes of FILE")->type_name("FILE"),
      app.add_option("--random", randomCount, "the payload: N pseudo-random bytes")->type_name("N"),
      app.add_option("--seed", seed, "the seed of --random (default 1)")->type_name("S"),
      app.add_option("-o", output, "the image file to write")->type_name("OUT"),
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    std::cerr << "firmlink-image: " << error.what() << "\nRun with --help for more information.\n";
    return kExitUsage;
  }

  try {
    if (info) {
      for (const CLI::Option* option : writing) {
        if (option->count() > 0) {
          throw Failure{kExitUsage,
                        "--info takes none of the options that write an image, such "
                        "as " +
                            option->get_name()};
        }
      }
      const std::vector<std::uint8_t> file = ReadFile(*info, "--info");
      const auto described = firmlink::tools::ReadImageInfo(file);
      if (!described) {
        throw Failure{kExitIo, "--info: " + *info + " holds " + std::to_string(file.size()) +
                                   " bytes, less than the 64-byte header"};
      }
      std::cout << firmlink::tools::DescribeImage(*described);
      return 0;
    }

    if (!version) throw Failure{kExitUsage, "--version is needed to write an image"};
    if (version->size() != 8) {
      throw Failure{kExitUsage, "--version: '" + *version + "' is not 8 characters long"};
    }
    if (!output) throw Failure{kExitUsage, "-o is needed to write an image"};
    if (payloadPath.has_value() == randomCount.has_value()) {
      throw Failure{kExitUsage, "give the payload with exactly one of --payload and --random"};
    }
    if (!randomCount && app.count("--seed") > 0) {
      throw Failure{kExitUsage, "--seed goes with --random"};
    }

    firmlink::tools::ImageParts parts;
    parts.version = *version;
    parts.checkA = CheckFieldOption(checkA, "--check-a");
    parts.checkB = CheckFieldOption(checkB, "--check-b");
    parts.checkC = CheckFieldOption(checkC, "--check-c");
    parts.secondRegionOffset = secondRegionOffset;
    parts.payload = payloadPath ? ReadFile(*payloadPath, "--payload")
                                : firmlink::tools::RandomPayload(*randomCount, seed);
    const std::vector<std::uint8_t> image = firmlink::tools::BuildImage(parts);
    WriteFile(*output, image);
    std::cout << "wrote " << *output << " (" << image.size() << " bytes)\n"
              << firmlink::tools::DescribeImage(*firmlink::tools::ReadImageInfo(image));
    return 0;
  } catch (const Failure& failure) {
    std::cerr << "firmlink-image: " << failure.message << "\n";
    return failure.status;
  }
}
