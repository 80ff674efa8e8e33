/*
 * Checks how the folder of loadable modules is built from the executable's path, and that a
 * library which cannot be loaded gives a null symbol and one report.
 */
#include "host/modules/modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ModuleFolder, IsTakenRelativeToTheExecutablesOwnFolder) {
  struct Case {
    const char* executable;
    const char* expected;
  };
  // A name with no slash counts as lying in the current folder: "qzmusic" gives
  // "./../lib/qzmusic".
  const Case cases[] = {
      {"/usr/bin/qzmusic", "/usr/bin/../lib/qzmusic"},
      {"/src/build/bin/unit_tests", "/src/build/bin/../lib/qzmusic"},
      {"/qzmusic", "/../lib/qzmusic"},
      {"qzmusic", "./../lib/qzmusic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModuleFolder(c.executable, "../lib/qzmusic"), c.expected) << c.executable;
  }
}

TEST(ModuleSymbol, NamesAModuleItCannotLoadToTheReporter) {
  static std::vector<std::string> reported;
  SetMissingModuleReporter([](const std::string& path) { reported.push_back(path); });
  EXPECT_EQ(ModuleSymbol("libqz_no_such_module.so", "qz_entry"), nullptr);
  // Detaches the lambda so that failed lookups in later tests do not add to the list.
  SetMissingModuleReporter(nullptr);
  ASSERT_EQ(reported.size(), 1U);
  EXPECT_TRUE(reported[0].ends_with("/libqz_no_such_module.so")) << reported[0];
}

}  // namespace
