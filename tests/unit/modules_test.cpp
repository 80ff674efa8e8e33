#include "host/modules/modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ModuleFolder, BuildTreeExecutablesUseTheBuildTreeAndInstalledOnesTheirOwnFolder) {
  struct Case {
    const char* executable;
    const char* installed;
    const char* expected;
  };
  const Case cases[] = {
      {"/src/build/src/qzmusic", "../lib/qzmusic", "/src/build/modules"},
      {"/src/build/tests/unit/unit_tests", "../lib/qzmusic", "/src/build/modules"},
      {"/usr/bin/qzmusic", "../lib/qzmusic", "/usr/bin/../lib/qzmusic"},
      {"/src/build-other/qzmusic", "../lib/qzmusic", "/src/build-other/../lib/qzmusic"},
      {"/src/build", "../lib/qzmusic", "/src/../lib/qzmusic"},
      {"/opt/qz/bin/qzmusic", "/usr/lib/qzmusic", "/usr/lib/qzmusic"},
      {"qzmusic", "../lib/qzmusic", "./../lib/qzmusic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModuleFolder(c.executable, "/src/build", "/src/build/modules", c.installed),
              c.expected)
        << c.executable;
  }
  EXPECT_EQ(ModuleFolder("/usr/bin/qzmusic", "", "/x", "../lib/qzmusic"),
            "/usr/bin/../lib/qzmusic");
}

TEST(ModuleSymbol, NamesAModuleItCannotLoadToTheReporter) {
  static std::vector<std::string> reported;
  SetMissingModuleReporter([](const std::string& path) { reported.push_back(path); });
  EXPECT_EQ(ModuleSymbol("libqz_no_such_module.so", "qz_entry"), nullptr);
  SetMissingModuleReporter(nullptr);
  ASSERT_EQ(reported.size(), 1U);
  EXPECT_TRUE(reported[0].ends_with("/libqz_no_such_module.so")) << reported[0];
}

}  // namespace
