// firmlink-image: writes a firmware image file from its parts, or describes what one holds.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/help_formatter.h"
#include "image/image_file.h"
#include "platform/text_encoding.h"
#include "tools/image_writer.h"
#include "tools/tool_files.h"

namespace {

using firmlink::tools::CheckField;

// Parses the command line, then either reads the start of an existing image and prints what it
// holds, or builds a new image in memory, writes it and describes it. Faults found after parsing
// travel as Failure to the handler at the end of main, which prints the message and returns the
// status; parse errors are answered before that. The options are checked before the payload is
// read and the output is written last, so a usage error leaves the output file untouched.
constexpr int kExitIo = 1;
constexpr int kExitUsage = 64;

// Thrown rather than returned. The status becomes the exit status of the process; the message
// stays raw and is made printable only where it is caught.
struct Failure {
  int status;
  std::string message;
};

// A file operation on the path an option gave: what goes wrong is told under the option's name.
template <typename Operation>
auto OnFileOf(std::string_view option, Operation operation) {
  // Only FileError becomes a Failure, with status 1; other exceptions pass through unchanged. The
  // operation's result is handed back, so the same wrapper serves reads that return data and the
  // write, whose result is ignored.
  try {
    return operation();
  } catch (const firmlink::tools::FileError& error) {
    throw Failure{kExitIo, std::string(option) + ": " + error.what()};
  }
}

// An option that was not given yields an all-zero field, while one that was given must parse
// completely or ends the run with status 64.
CheckField CheckFieldOption(const std::optional<std::string>& hex, std::string_view option) {
  if (!hex) return {};
  if (auto field = firmlink::tools::ParseCheckField(*hex)) return *field;
  throw Failure{kExitUsage,
                std::string(option) + ": '" + *hex + "' is not 16 hexadecimal digits (8 bytes)"};
}

// 0 once what was printed reached standard output, else 1 with the reason on standard error: the
// errno of the write that failed, which nothing since has changed.
int Printed() {
  // The flush forces buffered text out while the exit status can still change; left to the end of
  // the process, a failed write would go unreported.
  if (std::cout.flush()) return 0;
  std::cerr << "firmlink-image: cannot write to standard output: " << std::strerror(errno) << "\n";
  return kExitIo;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Writes a Norvane firmware image (a 64-byte header, then the payload) from its\n"
      "parts, or describes what an image holds.",
      "firmlink-image");
  app.formatter(std::make_shared<firmlink::app::HelpFormatter>());
  app.footer(
      "Exit status: 0 written or described, 1 a file could not be read or written\n"
      "(or standard output), 64 a usage error.\n"
      "\n"
      "Example: a test image of 300,000 pseudo-random bytes, described, then sent to a\n"
      "simulated Norvane:\n"
      "  firmlink-image --image-version 02.00.00 --random 300000 -o demo.bin\n"
      "  firmlink-image --info demo.bin\n"
      "  firmlink --headless --simulate --image demo.bin --upgrade\n");
  app.set_version_flag("--version", std::string("firmlink-image ") + FIRMLINK_VERSION);
  std::optional<std::string> info, version, checkA, checkB, checkC, payloadPath, output;
  // Optional, because zero is a meaningful value: an offset of 0 still overwrites bytes 4 to 7,
  // and --random 0 still counts as giving a payload, an empty one.
  std::optional<std::uint32_t> secondRegionOffset;
  std::optional<std::uint64_t> randomCount;
  std::uint32_t seed = 1;

  app.add_option("--info", info, "describe the image FILE instead of writing one")
      ->type_name("FILE");
  // Kept as a list so that --info can refuse each of these by name. A new option for writing has
  // to be added here, or --info would silently ignore it.
  const std::vector<CLI::Option*> writing = {
      app.add_option("--image-version", version,
                     "the image's version text: 8 characters, such as 02.00.00")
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
      app.add_option("--random", randomCount, "the payload: N pseudo-random bytes")
          ->type_name("N")
          ->check(CLI::Range(std::uint64_t{0}, firmlink::tools::kPayloadLimit)),
      app.add_option("--seed", seed, "the seed of --random (default 1)")->type_name("S"),
      app.add_option("-o", output, "the image file to write")->type_name("OUT"),
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as parse errors with exit code 0. app.exit prints their
    // text, and Printed then makes sure it got out.
    if (error.get_exit_code() == 0) {
      app.exit(error);
      return Printed();
    }
    std::cerr << "firmlink-image: " << firmlink::platform::PrintableText(error.what())
              << "\nRun with --help for more information.\n";
    // The library's own nonzero codes are dropped, so that every parse error gives the one status
    // the footer promises.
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
      // Only the header's worth of bytes is asked for, since the description needs nothing of the
      // payload but its length, which follows from start.length.
      const firmlink::tools::FileStart start = OnFileOf("--info", [&] {
        return firmlink::tools::ReadFileStart(*info, firmlink::IMAGE_HEADER_SIZE);
      });
      const auto described = firmlink::tools::ReadImageInfo(start.bytes, start.length);
      if (!described) {
        throw Failure{kExitIo, "--info: " + *info + " holds " + std::to_string(start.length) +
                                   " bytes, less than the 64-byte header"};
      }
      std::cout << firmlink::tools::DescribeImage(*described);
      return Printed();
    }

    if (!version) throw Failure{kExitUsage, "--image-version is needed to write an image"};
    // The size counts bytes, so eight letters that include a multi-byte character are refused.
    // Full stops are not checked here: 02-00-00 is written, and the description then marks it as
    // refused.
    if (version->size() != 8) {
      throw Failure{kExitUsage, "--image-version: '" + *version + "' is not 8 characters long"};
    }
    if (!output) throw Failure{kExitUsage, "-o is needed to write an image"};
    // Equal answers mean that both sources were given or neither was; past this point exactly one
    // of them is set.
    if (payloadPath.has_value() == randomCount.has_value()) {
      throw Failure{kExitUsage, "give the payload with exactly one of --payload and --random"};
    }
    // The seed has a default and so cannot tell whether it was given; the parser's count can. With
    // --payload it would have no effect.
    if (!randomCount && app.count("--seed") > 0) {
      throw Failure{kExitUsage, "--seed goes with --random"};
    }

    firmlink::tools::ImageParts parts;
    parts.version = *version;
    parts.checkA = CheckFieldOption(checkA, "--check-a");
    parts.checkB = CheckFieldOption(checkB, "--check-b");
    parts.checkC = CheckFieldOption(checkC, "--check-c");
    parts.secondRegionOffset = secondRegionOffset;
    if (payloadPath) {
      parts.payload = OnFileOf("--payload", [&] {
        return firmlink::tools::ReadWholeFile(*payloadPath, firmlink::tools::kPayloadLimit);
      });
    } else {
      // The range check on --random has already held the count to kPayloadLimit.
      parts.payload = firmlink::tools::RandomPayload(static_cast<std::size_t>(*randomCount), seed);
    }
    const std::vector<std::uint8_t> image = firmlink::tools::BuildImage(parts);
    OnFileOf("-o", [&] { firmlink::tools::WriteWholeFile(*output, image); });
    // The description comes from the bytes in memory, not from reading the file back. The result
    // can be dereferenced unchecked because BuildImage makes at least a whole header. Should this
    // output fail, the status is 1 although the image file has been written.
    std::cout << "wrote " << firmlink::platform::PrintableText(*output) << " (" << image.size()
              << " bytes)\n"
              << firmlink::tools::DescribeImage(
                     *firmlink::tools::ReadImageInfo(image, image.size()));
    return Printed();
  } catch (const Failure& failure) {
    // the paths and the version it quotes are the user's bytes, which may hold terminal commands
    std::cerr << "firmlink-image: " << firmlink::platform::PrintableText(failure.message) << "\n";
    return failure.status;
  }
}
