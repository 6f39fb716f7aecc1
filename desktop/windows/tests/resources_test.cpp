// Reads an executable's resources back through Windows's own readers (version.dll, the
// resource loader, the activation-context parser; Wine's under CTest) and compares them with
// the configuration the program embeds. Which executable: KORVALIS_RESOURCE_EXE; what it is:
// KORVALIS_RESOURCE_KIND, "program" for those korvalis_windows_resources() builds
// (cmake/WindowsResources.cmake), "installer" for the installer and its uninstaller
// (desktop/windows/installer).

#include <windows.h>
// After windows.h, which it needs.
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config.h"
#include "korvalis/embedded.h"
#include "text/utf.h"

namespace {

using nlohmann::json;

// A Unix path from CTest, as Wine's Z: drive sees it.
std::wstring windows_path(const char* unix_path) {
  std::string path = unix_path;
  if (path.starts_with('/')) path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const std::u16string wide = text::utf8_to_utf16(path);
  return std::wstring(wide.begin(), wide.end());
}

std::string utf8(const wchar_t* wide, std::size_t length) {
  return text::utf16_to_utf8_lenient(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide), length));
}

std::vector<std::uint8_t> read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Expected {
  std::string product_name;
  std::string version;  // "1.1.0"
  std::string author;
  std::string description;
  std::string identifier;
  std::string icon;  // the .ico of build.icons, relative to desktop/
};

Expected expected_from_configuration() {
  Expected e;
  auto context = korvalis::build_context();
  EXPECT_TRUE(context) << context.error();
  if (!context) return e;
  e.product_name = context->identity.product_name;
  e.version = context->identity.version;
  e.identifier = context->identity.identifier;
  e.author = context->package.author;
  e.description = context->package.description;
  const json app = json::parse(korvalis::embedded::app_json);
  for (const json& icon : app.at("build").at("icons")) {
    if (icon.get<std::string>().ends_with(".ico")) e.icon = icon.get<std::string>();
  }
  return e;
}

// The base name of a Windows or Unix path.
std::string file_name(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

// What a file of one kind carries besides the icon. Our executables take theirs from
// resources.rc.in and app.manifest.in. The installer takes its version resource from
// installer.nsi, written by makensis in the language's ANSI code page and shared with the
// uninstaller it makes, and NSIS's own manifest, which must not ask for elevation (an
// all-users install asks for it itself).
struct Kind {
  WORD code_page = 0;
  std::vector<std::pair<const wchar_t*, std::string>> strings;
  std::vector<std::string> manifest_parts;
};

Kind expected_kind(const std::string& kind, const Expected& e, const std::string& exe_name) {
  const std::string four_part = e.version + ".0";
  const std::string as_invoker = "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>";
  const std::string common_controls =
      "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"";
  const std::string windows_10 = "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>";
  if (kind == "program") {
    const std::string stem = exe_name.substr(0, exe_name.rfind('.'));
    const bool main_program = exe_name == "korvalis.exe";
    const std::string own_name = main_program ? e.identifier : e.identifier + "." + stem;
    // The support tool describes itself, so that Task Manager tells it from the program.
    const std::string description =
        main_program ? e.description : "Outil de support de " + e.product_name + " (imprimantes)";
    return {1200,
            {{L"CompanyName", e.author},
             {L"FileDescription", description},
             {L"FileVersion", four_part},
             {L"InternalName", stem},
             {L"OriginalFilename", exe_name},
             {L"ProductName", e.product_name},
             {L"ProductVersion", four_part}},
            {"name=\"" + own_name + "\" version=\"" + four_part + "\"", common_controls, as_invoker,
             windows_10, ">PerMonitorV2</dpiAwareness>"}};
  }
  if (kind == "installer") {
    return {1252,
            {{L"CompanyName", e.author},
             {L"FileDescription", "Installation et d\u00e9sinstallation de " + e.product_name},
             {L"FileVersion", four_part},
             {L"LegalCopyright", "\u00a9 " + e.author},
             {L"ProductName", e.product_name},
             {L"ProductVersion", four_part}},
            {common_controls, as_invoker, windows_10, ">true</dpiAware>"}};
  }
  ADD_FAILURE() << "KORVALIS_RESOURCE_KIND is \"" << kind << "\", not program or installer";
  return {};
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("KORVALIS_RESOURCE_EXE");
    ASSERT_NE(exe, nullptr) << "KORVALIS_RESOURCE_EXE is not set (run through ctest)";
    exe_unix_ = exe;
    exe_ = windows_path(exe);
    expected_ = expected_from_configuration();
    const char* kind = std::getenv("KORVALIS_RESOURCE_KIND");
    ASSERT_NE(kind, nullptr) << "KORVALIS_RESOURCE_KIND is not set (run through ctest)";
    kind_ = expected_kind(kind, expected_, file_name(exe_unix_));
    ASSERT_FALSE(kind_.strings.empty());
    module_ = LoadLibraryExW(exe_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load " << exe << ": " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // One resource's bytes; empty when it is missing.
  std::vector<std::uint8_t> resource(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(module_, found));
  }

  std::vector<LPCWSTR> names(LPCWSTR type) const {
    std::vector<LPCWSTR> found;
    EnumResourceNamesW(
        module_, type,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) -> BOOL {
          // Only numeric names are ours; a string name would dangle after the callback.
          if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<LPCWSTR>*>(list)->push_back(name);
          return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    return found;
  }

  std::string exe_unix_;
  std::wstring exe_;
  Expected expected_;
  Kind kind_;
  HMODULE module_ = nullptr;
};

// The PE checksum in the header is the file's, as Windows's own imagehlp computes it: set
// after the last change to the file (and, in a signed build, by the signing).
TEST_F(ResourcesTest, HeaderChecksumIsTheFilesOwn) {
  DWORD in_header = 0;
  DWORD computed = 0;
  ASSERT_EQ(MapFileAndCheckSumW(exe_.c_str(), &in_header, &computed), CHECKSUM_SUCCESS);
  EXPECT_NE(computed, 0u);
  EXPECT_EQ(in_header, computed) << std::hex << "header 0x" << in_header << ", file 0x"
                                 << computed;
}

TEST_F(ResourcesTest, VersionResourceCarriesTheConfigurationsIdentity) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe_.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource: " << GetLastError();
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe_.c_str(), 0, size, block.data()));

  // The numeric versions: "1.1.0" is 1.1.0.0.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
  ASSERT_EQ(fixed_size, sizeof(VS_FIXEDFILEINFO));
  const std::string four_part = expected_.version + ".0";
  auto dotted = [](DWORD ms, DWORD ls) {
    return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
           std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
  };
  EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), four_part);
  EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), four_part);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // One translation, French, under which the strings are found.
  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translations = nullptr;
  UINT translations_size = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &translations_size));
  ASSERT_EQ(translations_size, sizeof(Translation));
  EXPECT_EQ(translations->language, 0x040C);
  EXPECT_EQ(translations->code_page, kind_.code_page);

  wchar_t prefix[64];
  swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language,
           translations->code_page);
  for (const auto& [name, want] : kind_.strings) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(prefix) + name;
    ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value),
                               &length))
        << utf8(name, wcslen(name)) << " is missing";
    // The length counts the terminator; the text compared is UTF-8 made from the UTF-16.
    EXPECT_EQ(utf8(value, wcslen(value)), want) << utf8(name, wcslen(name));
    EXPECT_EQ(length, wcslen(value) + 1) << utf8(name, wcslen(name));
  }
}

TEST_F(ResourcesTest, IconIsTheConfigurationsIcoImageForImage) {
  ASSERT_FALSE(expected_.icon.empty()) << "app.json names no .ico";
  const char* source = std::getenv("KORVALIS_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::vector<std::uint8_t> ico =
      read_file(windows_path((std::string(source) + "/desktop/" + expected_.icon).c_str()));
  ASSERT_GE(ico.size(), 6u) << "cannot read " << expected_.icon;

  const std::vector<LPCWSTR> groups = names(RT_GROUP_ICON);
  ASSERT_EQ(groups.size(), 1u);
  const std::vector<std::uint8_t> group = resource(RT_GROUP_ICON, groups[0]);
  ASSERT_GE(group.size(), 6u);

  // Both start with the same 6-byte header; the .ico's 16-byte entries end with the image's
  // file offset where the group's 14-byte entries end with the RT_ICON resource's number.
  auto u16 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
  };
  auto u32 = [&](const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
  };
  const std::uint32_t count = u16(ico, 4);
  ASSERT_EQ(u16(group, 4), count);
  ASSERT_GT(count, 0u);
  ASSERT_GE(group.size(), 6 + 14 * count);
  ASSERT_GE(ico.size(), 6 + 16 * count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t file_entry = 6 + 16 * i;
    const std::size_t group_entry = 6 + 14 * i;
    EXPECT_EQ(std::memcmp(&ico[file_entry], &group[group_entry], 12), 0) << "entry " << i;
    const std::uint32_t size = u32(ico, file_entry + 8);
    const std::uint32_t offset = u32(ico, file_entry + 12);
    ASSERT_LE(std::uint64_t{offset} + size, ico.size()) << "entry " << i;
    const std::vector<std::uint8_t> image =
        resource(RT_ICON, MAKEINTRESOURCEW(u16(group, group_entry + 12)));
    EXPECT_TRUE(image == std::vector<std::uint8_t>(ico.begin() + offset, ico.begin() + offset + size))
        << "image " << i << " differs from the .ico's (" << image.size() << " bytes, want " << size
        << ")";
  }
}

TEST_F(ResourcesTest, ManifestIsAcceptedAndAsksForWhatTheProgramNeeds) {
  // Exactly one manifest, the one a process's executable is read for.
  const std::vector<LPCWSTR> manifests = names(RT_MANIFEST);
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0], MAKEINTRESOURCEW(1));

  // The system's own parser takes it (a malformed manifest stops the program from starting).
  ACTCTXW request{};
  request.cbSize = sizeof(request);
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = exe_.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE context = CreateActCtxW(&request);
  EXPECT_NE(context, INVALID_HANDLE_VALUE) << "manifest refused: " << GetLastError();
  if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);

  const std::vector<std::uint8_t> bytes = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  const std::string manifest(bytes.begin(), bytes.end());
  for (const std::string& wanted : kind_.manifest_parts) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted << "\nin:\n" << manifest;
  }
}

}  // namespace
