// The resources that make firmlink.exe a program to hand out: its version resource carries the
// project's version, and its application manifest is embedded with what it must ask for.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Inspects the built program at FIRMLINK_EXE as a file, without running it. The first test fetches
// the version block once through VersionBlock, then compares its numeric part, by way of Fixed and
// Text, and its strings with the version the build defines. The second loads the file as data and
// searches the manifest's text for exact fragments.
struct FixedVersion {
  WORD major, minor, patch, build;
};

std::string Project() {
  return FIRMLINK_VERSION;
}

// An empty vector stands for both failures, no version resource or an unreadable one, so a caller
// has to check for it before querying the block.
std::vector<char> VersionBlock() {
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(FIRMLINK_EXE, &unused);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoA(FIRMLINK_EXE, 0, size, block.data())) block.clear();
  return block;
}

// Each DWORD packs two 16-bit numbers, the more significant first: 0x00010002 and 0x00030000 give
// 1, 2, 3 and 0.
FixedVersion Fixed(DWORD high, DWORD low) {
  return {HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
}

std::string Text(const FixedVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

TEST(Win32ResourcesTest, TheVersionResourceCarriesTheProjectsVersion) {
  std::vector<char> block = VersionBlock();
  ASSERT_FALSE(block.empty()) << FIRMLINK_EXE << " has no version resource";

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query copies nothing: fixed points into block, which must outlive it.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
  EXPECT_EQ(Text(Fixed(fixed->dwFileVersionMS, fixed->dwFileVersionLS)), Project());
  EXPECT_EQ(Text(Fixed(fixed->dwProductVersionMS, fixed->dwProductVersionLS)), Project());
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const struct {
    const char* name;
    std::string expected;
  } strings[] = {
      {"FileVersion", Project()},
      {"ProductVersion", Project()},
      {"ProductName", "Firmlink"},
      {"OriginalFilename", "firmlink.exe"},
  };
  for (const auto& s : strings) {
    SCOPED_TRACE(s.name);
    char* value = nullptr;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + s.name;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length));
    EXPECT_EQ(std::string(value), s.expected);
  }
}

TEST(Win32ResourcesTest, TheManifestIsEmbeddedAndAsksForWhatTheWindowNeeds) {
  HMODULE exe = LoadLibraryExA(FIRMLINK_EXE, nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr) << "cannot load " << FIRMLINK_EXE;
  // the manifest Windows reads when it starts the program
  HRSRC found = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(found, nullptr) << "no manifest resource 1";
  HGLOBAL loaded = LoadResource(exe, found);
  ASSERT_NE(loaded, nullptr);
  // A resource carries no terminator, so its size bounds the text. The string is a copy because
  // the resource's memory goes with FreeLibrary.
  const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                             SizeofResource(exe, found));
  FreeLibrary(exe);

  for (const char* wanted :
       {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "requestedExecutionLevel level=\"asInvoker\"", ">true/pm<", ">PerMonitorV2, PerMonitor<"}) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << "the manifest lacks " << wanted;
  }
}

}  // namespace
